// Draws the program's own images into the folder given on the command line (default: the current
// folder). The PNGs are committed; run this only to change a picture:
//   cmake --build <build> --target brindle_draw_images && <build>/resources/brindle_draw_images
//   resources
// Every picture is drawn in a 0..1 square scaled to its size, so the sizes of one icon agree.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Draw = std::function<void(QPainter&)>;

// One output file. main saves it as name.png in the output folder, with size as both width and
// height in pixels.
struct Picture
{
    QString name;
    // Edge length in pixels. main also scales the painter by it, so a stroke width of 0.04 becomes
    // 1.28 pixels at size 32 and 0.64 at size 16.
    int size;
    // Called once on a painter that is already antialiased and scaled, so it draws in 0..1
    // coordinates.
    Draw draw;
};

// Outline colour for line-only marks that have no fill to derive a shade from: the cross of
// itemRemove and the base line of itemDownload.
const QColor kOutline(40, 44, 52);

QColor darker(const QColor& c)
{
    // Qt's darker(150) divides the colour's value by 1.5, so the red of remove and itemError, with
    // value 210, gets an outline of value 140.
    return c.darker(150);
}

// Outlined in a darker shade of fill, with a vertical gradient from 15% lighter at r's top edge to
// fill at its bottom edge. radius is in the same units as r, not a percentage of r.
void roundedBox(QPainter& p, const QRectF& r, const QColor& fill, qreal radius)
{
    p.setPen(QPen(darker(fill), 0.04));
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, fill.lighter(115));
    g.setColorAt(1, fill);
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
}

// A letter in a box of the unit square. The glyph is turned into a path and fitted to the box, so
// the result does not depend on the font's pixel metrics.
void letter(QPainter& p, const QRectF& box, const QString& text, const QColor& colour)
{
    // Bold at a pixel size of 100 only sets the detail of the glyph outline; the path is rescaled
    // to box below.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(100);
    QPainterPath path;
    // addText puts the baseline at y = 0, so the glyph lies mostly above the origin; centring on
    // b.center() later cancels that offset.
    path.addText(0, 0, font, text);
    const QRectF b = path.boundingRect();
    // The smaller ratio makes the glyph fit both ways while keeping its shape. A glyph 60 by 80 in
    // the 0.36 by 0.56 box of help gets min(0.006, 0.007) = 0.006, so it fills the width and is
    // 0.48 tall.
    const qreal scale = std::min(box.width() / b.width(), box.height() / b.height());
    // save and restore keep this translation, scale, pen and brush from reaching the caller's
    // later drawing.
    p.save();
    p.translate(box.center());
    p.scale(scale, scale);
    // The transforms apply to points in reverse order: the glyph centre is moved to the origin,
    // then scaled, then moved to the box centre.
    p.translate(-b.center());
    // Without an outline the glyph does not grow beyond the fitted box.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
    p.restore();
}

// A site mark: a coloured rounded square with a white letter.
void siteMark(QPainter& p, const QRectF& r, const QColor& colour, const QString& text)
{
    roundedBox(p, r, colour, r.width() * 0.22);
    // The corner radius and the letter margin are both 22% of the width, so the letter box is 56%
    // of the mark: a 0.5 mark leaves a 0.28 box. Only the width is used, so r is meant to be
    // square.
    const qreal m = r.width() * 0.22;
    letter(p, r.adjusted(m, m, -m, -m), text, Qt::white);
}

void clipboard(QPainter& p)
{
    // Board, sheet and text lines are drawn first, and the clip last. The clip spans 0.05..0.17
    // and so overlaps the board's top edge at 0.1.
    roundedBox(p, QRectF(0.14, 0.1, 0.64, 0.84), QColor(176, 124, 72), 0.08);
    p.setPen(QPen(QColor(170, 170, 170), 0.03));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(0.22, 0.2, 0.48, 0.66));
    p.setPen(QPen(QColor(150, 160, 175), 0.035));
    for (qreal y : {0.34, 0.44, 0.54})
        p.drawLine(QPointF(0.3, y), QPointF(0.62, y));
    roundedBox(p, QRectF(0.32, 0.05, 0.28, 0.12), QColor(130, 136, 146), 0.04);
}

void downArrow(QPainter& p, const QRectF& r, const QColor& colour)
{
    QPainterPath a;
    const qreal x = r.left(), y = r.top(), w = r.width(), h = r.height();
    // The shaft is the middle 36% of the width, from 0.32 to 0.68, in the upper half. The head
    // spans the full width in the lower half, with its tip at the bottom centre.
    a.moveTo(x + w * 0.32, y);
    a.lineTo(x + w * 0.68, y);
    a.lineTo(x + w * 0.68, y + h * 0.5);
    a.lineTo(x + w, y + h * 0.5);
    a.lineTo(x + w * 0.5, y + h);
    a.lineTo(x, y + h * 0.5);
    a.lineTo(x + w * 0.32, y + h * 0.5);
    a.closeSubpath();
    p.setPen(QPen(darker(colour), 0.04));
    p.setBrush(colour);
    p.drawPath(a);
}

void pasteUrl(QPainter& p)
{
    clipboard(p);
    // Drawn after the clipboard, so the arrow covers its lower-right corner.
    downArrow(p, QRectF(0.5, 0.48, 0.46, 0.48), QColor(60, 160, 70));
}

Draw pasteSite(QColor colour, QString text)
{
    // The closure holds its own copies of colour and text, so one function serves every site entry
    // in pictures.
    return [colour, text](QPainter& p) {
        clipboard(p);
        siteMark(p, QRectF(0.46, 0.46, 0.5, 0.5), colour, text);
    };
}

void folder(QPainter& p, const QRectF& r)
{
    const QColor fill(236, 190, 70);
    QPainterPath tab;
    // The tab covers the left 42% of the width and the top 30% of the height. It is drawn first in
    // a slightly darker fill, and the body starts 16% down, so only the tab's top strip stays
    // visible.
    tab.addRoundedRect(QRectF(r.left(), r.top(), r.width() * 0.42, r.height() * 0.3), 0.04, 0.04);
    p.setPen(QPen(darker(fill), 0.04));
    p.setBrush(fill.darker(110));
    p.drawPath(tab);
    roundedBox(p, QRectF(r.left(), r.top() + r.height() * 0.16, r.width(), r.height() * 0.84), fill,
               0.05);
}

void changeFolder(QPainter& p)
{
    folder(p, QRectF(0.06, 0.2, 0.8, 0.66));
    // A round arrow: the folder is chosen anew.
    const QColor green(60, 160, 70);
    p.setPen(QPen(green.darker(130), 0.1, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock. This arc
    // starts at twelve o'clock, at (0.7, 0.46), and sweeps 250 degrees round to 20 degrees below
    // three o'clock.
    p.drawArc(QRectF(0.5, 0.46, 0.4, 0.4), 90 * 16, 250 * 16);
    QPainterPath head;
    // The head's tip at (0.82, 0.46) sits on the arc's starting point at its top and points right.
    head.moveTo(0.66, 0.36);
    head.lineTo(0.82, 0.46);
    head.lineTo(0.66, 0.56);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(green.darker(130));
    p.drawPath(head);
}

void help(QPainter& p)
{
    const QColor blue(52, 120, 210);
    p.setPen(QPen(darker(blue), 0.04));
    p.setBrush(blue);
    p.drawEllipse(QRectF(0.08, 0.08, 0.84, 0.84));
    letter(p, QRectF(0.32, 0.22, 0.36, 0.56), QStringLiteral("?"), Qt::white);
}

void cross(QPainter& p, const QRectF& r, const QColor& colour, qreal width)
{
    // Round caps reach half the pen width past each end, so a 0.12 wide cross extends 0.06 beyond
    // r's corners.
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

void remove(QPainter& p)
{
    const QColor red(210, 60, 50);
    p.setPen(QPen(darker(red), 0.04));
    p.setBrush(red);
    p.drawEllipse(QRectF(0.08, 0.08, 0.84, 0.84));
    cross(p, QRectF(0.33, 0.33, 0.34, 0.34), Qt::white, 0.12);
}

void advertise(QPainter& p)
{
    // A loudspeaker: the strip announces something.
    const QColor orange(240, 150, 40);
    QPainterPath horn;
    horn.moveTo(0.16, 0.38);
    horn.lineTo(0.36, 0.38);
    horn.lineTo(0.7, 0.16);
    horn.lineTo(0.7, 0.84);
    horn.lineTo(0.36, 0.62);
    horn.lineTo(0.16, 0.62);
    horn.closeSubpath();
    // The round join softens the horn's sharp corners. The pen stays set for the handle drawn
    // next.
    p.setPen(QPen(darker(orange), 0.04, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.setBrush(orange);
    p.drawPath(horn);
    p.setBrush(QColor(120, 120, 130));
    p.drawRect(QRectF(0.24, 0.62, 0.1, 0.2));
    p.setPen(QPen(orange.darker(120), 0.06, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Both sound waves span from 50 degrees below to 50 degrees above three o'clock. The second
    // rect is wider and taller, so its arc lies farther out.
    p.drawArc(QRectF(0.62, 0.32, 0.24, 0.36), -50 * 16, 100 * 16);
    p.drawArc(QRectF(0.6, 0.2, 0.36, 0.6), -50 * 16, 100 * 16);
}

void itemVideo(QPainter& p)
{
    // A film frame with a play mark.
    roundedBox(p, QRectF(0.06, 0.16, 0.88, 0.68), QColor(70, 76, 88), 0.08);
    // The sprocket holes have no outline. There are four per edge, spaced 0.2 apart, each 0.1
    // wide.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 230, 230));
    for (qreal x : {0.14, 0.34, 0.54, 0.74}) {
        p.drawRect(QRectF(x, 0.2, 0.1, 0.08));
        p.drawRect(QRectF(x, 0.72, 0.1, 0.08));
    }
    QPainterPath play;
    play.moveTo(0.4, 0.34);
    play.lineTo(0.64, 0.5);
    play.lineTo(0.4, 0.66);
    play.closeSubpath();
    p.setBrush(QColor(110, 180, 250));
    p.drawPath(play);
}

void itemDownload(QPainter& p)
{
    downArrow(p, QRectF(0.18, 0.04, 0.64, 0.66), QColor(60, 160, 70));
    p.setPen(QPen(kOutline, 0.1, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0.14, 0.88), QPointF(0.86, 0.88));
}

void bars(QPainter& p, const QColor& colour)
{
    roundedBox(p, QRectF(0.2, 0.14, 0.22, 0.72), colour, 0.05);
    roundedBox(p, QRectF(0.58, 0.14, 0.22, 0.72), colour, 0.05);
}

void itemPaused(QPainter& p)
{
    bars(p, QColor(235, 165, 40));
}

void itemError(QPainter& p)
{
    const QColor red(210, 60, 50);
    p.setPen(QPen(darker(red), 0.05));
    p.setBrush(red);
    p.drawEllipse(QRectF(0.06, 0.06, 0.88, 0.88));
    letter(p, QRectF(0.38, 0.2, 0.24, 0.6), QStringLiteral("!"), Qt::white);
}

void itemRemove(QPainter& p)
{
    cross(p, QRectF(0.24, 0.24, 0.52, 0.52), kOutline, 0.14);
}

void itemDone(QPainter& p)
{
    // The tick is an open path, so there is no brush, and round caps and joins soften its ends and
    // bend.
    p.setPen(QPen(QColor(50, 150, 60), 0.16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(0.16, 0.52);
    tick.lineTo(0.4, 0.76);
    tick.lineTo(0.84, 0.24);
    p.drawPath(tick);
}

void itemParse(QPainter& p)
{
    // Three dots: information is on its way.
    const QColor blue(52, 120, 210);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        // Factors 100, 125 and 150 make each dot brighter than the one to its left.
        p.setBrush(blue.lighter(100 + 25 * i));
        // The dots start at x = 0.06, 0.37 and 0.68, each 0.26 wide, so the last one ends at 0.94.
        p.drawEllipse(QRectF(0.06 + i * 0.31, 0.38, 0.26, 0.26));
    }
}

void itemPlay(QPainter& p)
{
    const QColor green(60, 160, 70);
    QPainterPath play;
    play.moveTo(0.22, 0.12);
    play.lineTo(0.86, 0.5);
    play.lineTo(0.22, 0.88);
    play.closeSubpath();
    p.setPen(QPen(darker(green), 0.05, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.setBrush(green);
    p.drawPath(play);
}

void itemPause(QPainter& p)
{
    bars(p, QColor(110, 116, 128));
}

void itemFolder(QPainter& p)
{
    folder(p, QRectF(0.06, 0.16, 0.88, 0.7));
}

void itemCopyUrl(QPainter& p)
{
    // Two sheets, the front one with a link's chain.
    p.setPen(QPen(QColor(120, 126, 136), 0.05));
    p.setBrush(QColor(235, 238, 242));
    p.drawRect(QRectF(0.1, 0.06, 0.52, 0.64));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(0.36, 0.3, 0.54, 0.64));
    p.setPen(QPen(QColor(52, 120, 210), 0.08));
    p.setBrush(Qt::NoBrush);
    // The corner radius of 0.08 is half the 0.16 height, so each link has fully round ends. The
    // links overlap between x = 0.6 and 0.68 to look chained.
    p.drawRoundedRect(QRectF(0.44, 0.54, 0.24, 0.16), 0.08, 0.08);
    p.drawRoundedRect(QRectF(0.6, 0.54, 0.24, 0.16), 0.08, 0.08);
}

void application(QPainter& p)
{
    // The program's own mark: a film frame on a teal tile with an arrow down into it.
    const QColor teal(30, 130, 140);
    // In unit coordinates, the gradient runs over the tile's full height.
    QLinearGradient g(0, 0, 0, 1);
    g.setColorAt(0, teal.lighter(130));
    g.setColorAt(1, teal.darker(110));
    p.setPen(QPen(teal.darker(160), 0.03));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.04, 0.04, 0.92, 0.92), 0.2, 0.2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(35, 40, 48));
    p.drawRoundedRect(QRectF(0.14, 0.5, 0.72, 0.34), 0.05, 0.05);
    p.setBrush(QColor(235, 235, 235));
    for (qreal x : {0.2, 0.36, 0.52, 0.68}) {
        p.drawRect(QRectF(x, 0.54, 0.1, 0.06));
        p.drawRect(QRectF(x, 0.74, 0.1, 0.06));
    }
    // Drawn last, so the yellow arrow covers the film frame's upper part.
    downArrow(p, QRectF(0.28, 0.1, 0.44, 0.5), QColor(250, 200, 60));
}

std::vector<Picture> pictures()
{
    const QColor youtube(214, 48, 40), vimeo(40, 170, 200), dailymotion(30, 60, 140),
        facebook(60, 90, 160), megavideo(170, 40, 110), metacafe(236, 120, 20),
        twitter(70, 160, 230);
    // Every name is different, since main writes each entry to name.png and a repeated name would
    // overwrite the earlier file.
    std::vector<Picture> list = {
        // Actions of the tool bar.
        {"paste-url", 32, pasteUrl},
        {"paste-youtube", 32, pasteSite(youtube, "Y")},
        {"paste-vimeo", 32, pasteSite(vimeo, "V")},
        {"paste-dailymotion", 32, pasteSite(dailymotion, "D")},
        {"paste-facebook", 32, pasteSite(facebook, "f")},
        {"paste-megavideo", 32, pasteSite(megavideo, "M")},
        {"paste-metacafe", 32, pasteSite(metacafe, "m")},
        {"change-folder", 32, changeFolder},
        {"help", 32, help},
        {"remove", 32, remove},
        {"facebook", 32,
         [facebook](QPainter& p) { siteMark(p, QRectF(0.08, 0.08, 0.84, 0.84), facebook, "f"); }},
        // The advertisement strip.
        {"advertise", 32, advertise},
        // Rows of the list: states and the row actions.
        {"item-video", 16, itemVideo},
        {"item-download", 16, itemDownload},
        {"item-paused", 16, itemPaused},
        {"item-error", 16, itemError},
        {"item-done", 16, itemDone},
        {"item-parse", 16, itemParse},
        {"item-remove", 16, itemRemove},
        {"item-play", 16, itemPlay},
        {"item-pause", 16, itemPause},
        {"item-folder", 16, itemFolder},
        {"item-copy-url", 16, itemCopyUrl},
        {"item-facebook", 16,
         [facebook](QPainter& p) { siteMark(p, QRectF(0.04, 0.04, 0.92, 0.92), facebook, "f"); }},
        {"item-twitter", 16,
         [twitter](QPainter& p) { siteMark(p, QRectF(0.04, 0.04, 0.92, 0.92), twitter, "t"); }},
    };
    // The application icon in the sizes a window system asks for.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        list.push_back({QStringLiteral("application-%1").arg(size), size, application});
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks the platform when QGuiApplication is constructed, so it is set before that. A value
    // set by the user is kept, and offscreen lets the program run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Needed before any font or text path is used in letter.
    QGuiApplication app(argc, argv);
    // The folder is not created here. If it is missing, each save fails and is counted below.
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    int failures = 0;
    for (const Picture& picture : pictures()) {
        QImage image(picture.size, picture.size, QImage::Format_ARGB32_Premultiplied);
        // The image starts fully transparent, so pixels outside the drawn shapes stay clear in the
        // PNG.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // After this scale, coordinates 0..1 cover the whole image, which is what every Draw
        // function assumes.
        painter.scale(picture.size, picture.size);
        picture.draw(painter);
        // Painting must be finished before the image is saved.
        painter.end();
        const QString path = out.filePath(picture.name + QStringLiteral(".png"));
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }
    // A failed file does not stop the others from being written; any failure makes the exit status
    // 1.
    return failures == 0 ? 0 : 1;
}
