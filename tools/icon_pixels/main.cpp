// A build step: turns an icon's PNG into the raw pixels that the console's window takes its
// icon from, premultiplied ARGB32, row after row, so that the console decodes no image file as
// it starts.
//   icon-pixels ICON.png PIXELS
#include <QFile>
#include <QImage>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: icon-pixels ICON.png PIXELS\n");
        return 2;
    }
    const QImage icon = QImage(argv[1]).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QFile pixels(argv[2]);
    if (icon.isNull() || !pixels.open(QIODevice::WriteOnly) ||
        pixels.write(reinterpret_cast<const char*>(icon.constBits()), icon.sizeInBytes()) !=
            icon.sizeInBytes()) {
        std::fprintf(stderr, "icon-pixels: %s cannot be made from %s\n", argv[2], argv[1]);
        return 1;
    }
    return 0;
}
