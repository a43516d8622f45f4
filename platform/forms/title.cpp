// The application's title from its executable's file name, as the framework makes it.
#include "platform/forms/layer.h"
#include "sysutils/utf8.h"

std::string TitleFromFileName(std::string_view FileName)
{
    const std::string_view name = FileName.substr(0, FileName.find('.'));
    if (name.empty())
        return {};
    // The first character, however many bytes of UTF-8 it takes, keeps its case.
    std::size_t first = 1;
    while (first < name.size() && !BeginsCharacter(name[first]))
        ++first;
    return std::string(name.substr(0, first)) + forms::LowerCase(name.substr(first));
}
