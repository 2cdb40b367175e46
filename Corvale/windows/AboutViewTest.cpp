/*
 * Checks the version line against a table of inputs, then builds the real widget and inspects its
 * labels by position. The expected texts are the English ones, so the tests depend on running
 * without a translation.
 */
#include "Corvale/windows/AboutView.h"
#include "tests/support/QtTestRegistry.h"

#include <QLabel>
#include <QTest>

using namespace corvale;

class AboutViewTest : public QObject {
    Q_OBJECT

private slots:
    void versionLine_data() {
        // The column names and types must match the QFETCH calls in versionLine, which runs once
        // per row.
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("line");
        QTest::newRow("both given") << "2.3.1"
                                    << "417"
                                    << "Version 2.3.1 (417)";
        QTest::newRow("neither given") << ""
                                       << ""
                                       << "Version 1.0 (1)";
        // Shows that a missing build is replaced without touching the given version.
        QTest::newRow("no build") << "2.3"
                                  << ""
                                  << "Version 2.3 (1)";
    }
    void versionLine() {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, line);
        QCOMPARE(AboutView::versionString(version.toStdString(), build.toStdString()), line);
    }

    // The column shows the picture, the name, this build's version line and the description, each
    // of them readable by assistive technologies.
    void showsPictureNameVersionAndDescription() {
        AboutView view;
        QCOMPARE(view.size(), QSize(360, 240));
        // The labels come back in the order the constructor created them, so the indices below
        // depend on that order: picture, name, version, description.
        const auto labels = view.findChildren<QLabel*>();
        QCOMPARE(labels.size(), 4);
        QVERIFY(!labels[0]->pixmap().isNull());
        QCOMPARE(labels[0]->accessibleName(), QStringLiteral("Corvale’s mascot, a cheerful clipboard"));
        QCOMPARE(labels[1]->text(), QStringLiteral("Corvale"));
        QVERIFY(labels[1]->font().bold());
        QCOMPARE(labels[2]->text(), AboutView::versionString());
        // Stops at the opening bracket, leaving the build number to the comparison above.
        QVERIFY(labels[2]->text().startsWith(QStringLiteral("Version " CORVALE_VERSION " (")));
        QVERIFY(labels[3]->wordWrap());
        QVERIFY(!labels[3]->text().isEmpty());
    }
};

CORVALE_REGISTER_QTEST(AboutViewTest);

#include "AboutViewTest.moc"
