// Fonts as the framework sizes them, and the Windows character cell on Qt.
#include "platform/forms/qt/widgets.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QRawFont>
#include <QtEndian>
#include <algorithm>
#include <map>
#include <optional>

namespace forms_qt
{

namespace
{

// The font's character cell as Windows measures it, in pixels, from the font's "win" metrics;
// none when the font has no such tables. Qt takes the typographic
// metrics where the font asks for them, as Tahoma does, and its line is then lower (11 px for
// 11 px Tahoma, where Windows has 13).
struct Cell {
    qreal ascent;
    qreal descent;
};

std::optional<Cell> ReadWindowsCell(const QFont& font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray os2 = raw.fontTable("OS/2");
    const QByteArray head = raw.fontTable("head");
    if (os2.size() < 78 || head.size() < 20)
        return std::nullopt;
    const auto field = [](const QByteArray& table, int at) {
        return qFromBigEndian<quint16>(table.constData() + at);
    };
    const qreal scale = raw.pixelSize() / field(head, 18);       // unitsPerEm
    return Cell{field(os2, 74) * scale, field(os2, 76) * scale}; // usWinAscent, usWinDescent
}

// The cell of each font, read once: labels ask for it each time they fit themselves, and the
// window has few fonts.
std::optional<Cell> WindowsCell(const QFont& font)
{
    static std::map<QString, std::optional<Cell>> cells;
    const auto known = cells.find(font.key());
    if (known != cells.end())
        return known->second;
    return cells[font.key()] = ReadWindowsCell(font);
}

} // namespace

QFont MakeFont(const TFont& font)
{
    QFont result(ToQ(font.Name));
    if (font.Height < 0) {
        result.setPixelSize(-font.Height);
    } else if (font.Height > 0) {
        // A positive height is the whole character cell, not the em size.
        result.setPixelSize(font.Height);
        const std::optional<Cell> cell = WindowsCell(result);
        const qreal cellHeight =
            cell ? cell->ascent + cell->descent : QFontMetricsF(result).height();
        result.setPixelSize(std::max(1, qRound(font.Height * font.Height / cellHeight)));
    }
    return result;
}

QMargins WindowsCellMargins(const QFont& font)
{
    const std::optional<Cell> cell = WindowsCell(font);
    if (!cell)
        return {};
    const QFontMetrics metrics(font);
    return {0, std::max(0, qRound(cell->ascent) - metrics.ascent()), 0,
            std::max(0, qRound(cell->descent) - metrics.descent())};
}

} // namespace forms_qt
