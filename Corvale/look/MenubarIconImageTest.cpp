#include "Corvale/look/ImageAsset.h"
#include "Corvale/look/MenubarIconImage.h"
#include "Corvale/look/SystemSymbol.h"
#include "Corvale/look/TemplateIcon.h"
#include "tests/support/FileTrees.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/TemporaryDirectory.h"

#include <QTest>

#include <set>

using namespace corvale;

namespace {

/// How many pixels the picture covers, and whether each of them is `tint` at any opacity.
struct Coverage {
    int covered = 0;
    bool allInTint = true;
    int strongestAlpha = 0;
};

Coverage coverageOf(const QImage& image, const QColor& tint) {
    Coverage coverage;
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb pixel = plain.pixel(x, y);
            if (qAlpha(pixel) == 0) continue;
            ++coverage.covered;
            coverage.strongestAlpha = std::max(coverage.strongestAlpha, qAlpha(pixel));
            // Faint edge pixels lose colour precision in the premultiplied image.
            if (qAlpha(pixel) > 128 &&
                (std::abs(qRed(pixel) - tint.red()) > 2 || std::abs(qGreen(pixel) - tint.green()) > 2 ||
                 std::abs(qBlue(pixel) - tint.blue()) > 2)) {
                coverage.allInTint = false;
            }
        }
    }
    return coverage;
}

}  // namespace

class MenubarIconImageTest : public QObject {
    Q_OBJECT

private slots:
    // Each choice shows its own artwork: nothing is blank, no two choices look alike, and the
    // paperclip, which has no artwork of its own, shows the paperclip symbol.
    void everyChoiceShowsItsOwnArtwork() {
        std::set<QByteArray> drawings;
        for (const MenubarIcon icon : allMenubarIcons) {
            const MenubarIconImage chosen = menubarIconImage(icon);
            QCOMPARE(chosen.accessibleDescription, QStringLiteral("Clipboard history"));
            const QImage drawn = tintedTemplateImage(chosen.shape, QSize(36, 36), Qt::black);
            QVERIFY2(coverageOf(drawn, Qt::black).covered > 60, rawValue(icon).data());
            drawings.insert(QByteArray(reinterpret_cast<const char*>(drawn.constBits()), drawn.sizeInBytes()));
        }
        QCOMPARE(drawings.size(), allMenubarIcons.size());
        const QImage paperclip =
            tintedTemplateImage(menubarIconImage(MenubarIcon::paperclip).shape, {36, 36}, Qt::black);
        QCOMPARE(paperclip, tintedTemplateImage(systemSymbolShape(SystemSymbol::paperclip), {36, 36}, Qt::black));
        QVERIFY(!image(ImageAsset::aboutMascot).pixmap(QSize(72, 72)).isNull());
    }

    // The project's symbols are templates: every one draws, in the colour of the text beside it,
    // and fainter when disabled.
    void symbolsDrawInTheTintOfTheirText() {
        const QColor tint(0x2a, 0x7f, 0xd0);
        for (const SystemSymbol symbol : allSystemSymbols) {
            const QIcon icon = templateIcon(fallbackShape(symbol), tint);
            const Coverage normal = coverageOf(icon.pixmap(QSize(32, 32)).toImage(), tint);
            QVERIFY2(normal.covered > 30, rawValue(symbol).data());
            QVERIFY2(normal.allInTint, rawValue(symbol).data());
            const Coverage disabled = coverageOf(icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage(), tint);
            QVERIFY2(disabled.strongestAlpha < normal.strongestAlpha / 2, rawValue(symbol).data());
            const QPixmap dense = icon.pixmap(QSize(16, 16), 2.0);
            QCOMPARE(dense.size(), QSize(32, 32));
        }
    }

    // The desktop's theme lends its symbolic form of a symbol, which is line art like the project's
    // own and so takes the tint too; its full-colour icon of the same name is never mixed in. A
    // symbol the theme has no symbolic form of is the project's drawing.
    void theThemesSymbolicIconsTakeTheTint() {
        testing::TemporaryDirectory themes;
        const auto theme = themes / "Lines";
        std::filesystem::create_directories(theme / "scalable" / "actions");
        testing::writeFile(theme / "index.theme",
                           "[Icon Theme]\nName=Lines\nDirectories=scalable/actions\n\n"
                           "[scalable/actions]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        const auto square = [](const char* fill, int side) {
            return "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><rect x='0' y='0' width='" +
                   std::to_string(side) + "' height='" + std::to_string(side) + "' fill='" + fill + "'/></svg>";
        };
        // The symbolic form covers the upper left quarter; the full-colour one all of the icon.
        testing::writeFile(theme / "scalable" / "actions" / "list-add-symbolic.svg", square("#2e3436", 8));
        testing::writeFile(theme / "scalable" / "actions" / "list-add.svg", square("#ff0000", 16));
        const struct ThemeInUse {
            QStringList searchPaths = QIcon::themeSearchPaths();
            QString name = QIcon::themeName();
            ~ThemeInUse() {
                QIcon::setThemeName(name);
                QIcon::setThemeSearchPaths(searchPaths);
            }
        } themeBefore;
        QIcon::setThemeSearchPaths({QString::fromStdString(themes.path().string())});
        QIcon::setThemeName(QStringLiteral("Lines"));

        const QColor tint(0x2a, 0x7f, 0xd0);
        const QImage plus = systemSymbolImage(SystemSymbol::plus, tint).pixmap(QSize(32, 32)).toImage();
        const Coverage lent = coverageOf(plus, tint);
        QVERIFY(lent.allInTint);
        QCOMPARE(lent.covered, 16 * 16);
        const QImage search = systemSymbolImage(SystemSymbol::magnifyingglass, tint).pixmap(QSize(32, 32)).toImage();
        QCOMPARE(search,
                 templateIcon(fallbackShape(SystemSymbol::magnifyingglass), tint).pixmap(QSize(32, 32)).toImage());
    }
};

CORVALE_REGISTER_QTEST(MenubarIconImageTest);

#include "MenubarIconImageTest.moc"
