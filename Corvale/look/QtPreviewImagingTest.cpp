/*
 * Checks the preview imaging against pictures and icon themes made on the spot, so no theme or
 * picture of the desktop is needed. The thumbnail tests encode a plain colour, decode it again
 * from memory and from disk, and compare size and first pixel. The icon test gives each icon a
 * colour of its own, so that the first pixel of a result tells which file was chosen.
 */
#include "Corvale/look/QtPreviewImaging.h"
#include "tests/support/FileTrees.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/TemporaryDirectory.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <filesystem>

using namespace corvale;
using namespace corvale::testing;

namespace {

// Gives the bytes that a file of this format would hold, without touching the disk.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

QImage filled(int width, int height, const QColor& colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Only points into `data`, which must stay alive and unchanged while the view is used.
ByteView view(const QByteArray& data) {
    return ByteView(reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size()));
}

/// The red, green, blue and alpha bytes of the bitmap's first pixel.
QList<int> firstPixel(const PreviewBitmap& bitmap) {
    // Needs a bitmap of at least one pixel, so the tests check isValid() first.
    return {bitmap.pixels[0], bitmap.pixels[1], bitmap.pixels[2], bitmap.pixels[3]};
}

}  // namespace

class QtPreviewImagingTest : public QObject {
    Q_OBJECT

private slots:
    // Reduced to the longest side asked for, never enlarged; pixels as red, green, blue, alpha.
    void thumbnailsKeepTheirProportionsWithinTheLimit_data() {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("thumbnail");
        // The longer side sets the scale: 160 / 400 is 0.4, and 100 * 0.4 gives 40.
        QTest::newRow("wide PNG") << QSize(400, 100) << "PNG" << QSize(160, 40);
        // Here the height sets it: 160 / 800 is 0.2, which makes the width 20.
        QTest::newRow("tall JPEG") << QSize(100, 800) << "JPEG" << QSize(20, 160);
        QTest::newRow("small PNG stays") << QSize(10, 10) << "PNG" << QSize(10, 10);
    }
    void thumbnailsKeepTheirProportionsWithinTheLimit() {
        QFETCH(QSize, image);
        QFETCH(QString, format);
        QFETCH(QSize, thumbnail);
        const QByteArray data = encoded(filled(image.width(), image.height(), Qt::red), qPrintable(format));
        // Thumbnails use no icon theme, so both lists can be empty.
        QtPreviewImaging imaging({}, {});
        const auto fromData = imaging.thumbnail(view(data), 160);
        QVERIFY(fromData && fromData->isValid());
        QCOMPARE(QSize(fromData->width, fromData->height), thumbnail);
        const QList<int> pixel = firstPixel(*fromData);
        // JPEG does not keep colours exactly, hence the margins; alpha must be exactly 255, since
        // the picture is opaque.
        QVERIFY(pixel[0] > 240 && pixel[1] < 15 && pixel[2] < 15 && pixel[3] == 255);

        TemporaryDirectory folder;
        // The name has no extension, so the format has to be recognised from the content.
        const std::filesystem::path file = folder / "picture";
        QVERIFY(filled(image.width(), image.height(), Qt::red)
                    .save(QString::fromStdString(file.string()), qPrintable(format)));
        const auto fromFile = imaging.thumbnail(file, 160);
        QVERIFY(fromFile && fromFile->isValid());
        QCOMPARE(QSize(fromFile->width, fromFile->height), thumbnail);
    }

    void dataThatIsNoImageGivesNoThumbnail() {
        QtPreviewImaging imaging({}, {});
        const QByteArray junk("not an image at all");
        QVERIFY(!imaging.thumbnail(view(junk), 160));
        // Empty data has to end like junk does, with no bitmap.
        QVERIFY(!imaging.thumbnail(view(QByteArray()), 160));
        TemporaryDirectory folder;
        QVERIFY(!imaging.thumbnail(folder / "missing.png", 160));
    }

    // A file shows its type's icon, else the generic one, from the first theme of the chain that has
    // it, in whatever layout the theme's index gives; a folder shows the folder icon.
    void fileIconsComeFromTheThemeFolders() {
        TemporaryDirectory folder;
        // The QVERIFY inside returns from this lambda only; the test function itself goes on after
        // a failed save.
        const auto addIcon = [&](const std::filesystem::path& iconFolder, const char* name, const QColor& colour) {
            std::filesystem::create_directories(iconFolder);
            QVERIFY(filled(96, 96, colour)
                        .save(QString::fromStdString((iconFolder / (std::string(name) + ".png")).string())));
        };
        // The desktop's theme has a few pictures, and inherits one laid out the other way round.
        std::filesystem::create_directories(folder / "theme");
        std::filesystem::create_directories(folder / "base");
        // "theme" puts the size before the kind of icon in its folder names and "base" puts it
        // after, so a look-up that guessed the layout instead of reading the index would miss one
        // of them.
        writeFile(folder / "theme" / "index.theme",
                  "[Icon Theme]\nInherits=base\nDirectories=16x16/mimetypes\n[16x16/mimetypes]\nSize=16\n");
        addIcon(folder / "theme" / "16x16" / "mimetypes", "image-png", Qt::yellow);
        writeFile(folder / "base" / "index.theme",
                  "[Icon Theme]\nDirectories=mimetypes/96,places/96\n[mimetypes/96]\nSize=96\n"
                  "[places/96]\nSize=96\n");
        addIcon(folder / "base" / "mimetypes" / "96", "text-x-generic", Qt::green);
        addIcon(folder / "base" / "places" / "96", "folder", Qt::red);
        // The first search path does not exist, which must not keep the second from being
        // searched.
        QtPreviewImaging imaging({"theme"}, {folder / "absent", folder.path()});

        // The desktop's own theme comes first, even with a picture smaller than asked for.
        const auto png = imaging.fileIcon("/srv/pictures/cat.png", 96);
        QVERIFY(png && png->isValid());
        // The stored picture measures 96 by 96 whatever size its folder declares, and it comes
        // back unchanged.
        QCOMPARE(QSize(png->width, png->height), QSize(96, 96));
        QCOMPARE(firstPixel(*png), (QList<int>{255, 255, 0, 255}));

        const auto text = imaging.fileIcon("/srv/notes/todo.txt", 96);  // no "text-plain" icon: the generic one
        QVERIFY(text && text->isValid());
        // Green can only come from "base", so the generic name was followed into the inherited
        // theme.
        QCOMPARE(firstPixel(*text), (QList<int>{0, 255, 0, 255}));

        // This path has to exist, since it is recognised as a folder by what it is on disk. Red
        // shows that "folder" was tried before "text-x-generic", which would have given green.
        const auto directory = imaging.fileIcon(folder.path(), 96);
        QVERIFY(directory && directory->isValid());
        QCOMPARE(firstPixel(*directory), (QList<int>{255, 0, 0, 255}));

        // The theme is named but lies below none of the search paths, so even the last generic
        // name finds nothing.
        QVERIFY(!QtPreviewImaging({"theme"}, {folder / "absent"}).fileIcon("/srv/notes/todo.txt", 96));
    }
};

CORVALE_REGISTER_QTEST(QtPreviewImagingTest);

#include "QtPreviewImagingTest.moc"
