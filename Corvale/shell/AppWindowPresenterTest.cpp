#include "Corvale/shell/AppWindowPresenter.h"
#include "tests/support/LocalizedTexts.h"
#include "tests/support/QtTestRegistry.h"
#include "tests/support/TurnByTurnMainQueue.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

using namespace corvale;
using namespace corvale::testing;

class AppWindowPresenterTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        queue_ = std::make_shared<TurnByTurnMainQueue>();
        presenter_ = AppWindowPresenter::make(queue_, FittedWindowLayout::make(640));
    }

    void eachWindowHasItsTitleAndSize() {
        QVERIFY(!presenter_->historyWindow() && !presenter_->preferencesWindow() && !presenter_->aboutWindow());
        presenter_->openHistory();
        presenter_->openPreferences();
        presenter_->showAbout();
        runAllTurns();

        const QWidget& history = presenter_->historyWindow()->window();
        QCOMPARE(history.windowTitle().toStdString(), englishText("AppWindowPresenterIntl", "historyTitle"));
        QCOMPARE(history.size(), QSize(1060, 520));
        QCOMPARE(history.minimumSize(), QSize(900, 360));
        QCOMPARE(history.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

        const QWidget& preferences = presenter_->preferencesWindow()->window();
        QCOMPARE(preferences.windowTitle().toStdString(), englishText("AppWindowPresenterIntl", "preferencesTitle"));
        QCOMPARE(preferences.width(), 560);
        QCOMPARE(preferences.minimumSize(), preferences.maximumSize());  // not resizable by the user

        const QWidget& about = presenter_->aboutWindow()->window();
        QCOMPARE(about.windowTitle().toStdString(), englishText("AppWindowPresenterIntl", "aboutTitle"));
        QCOMPARE(about.size(), QSize(360, 240));
        QCOMPARE(about.minimumSize(), about.maximumSize());

        for (const QWidget* window : {&history, &preferences, &about})
            QVERIFY(window->isVisible());
    }

    void thePreferencesWindowFitsItsContentWithinTheSharedLimit() {
        presenter_->openPreferences();
        const auto& controller = presenter_->preferencesWindow();
        QVERIFY(controller->isPreparingFirstPresentation());
        controller->fitContentHeight(5000);
        runAllTurns();
        const int screenHeight = QGuiApplication::primaryScreen()->availableGeometry().height();
        QCOMPARE(controller->window().frameGeometry().height(), qRound(0.9 * screenHeight));
        QCOMPARE(presenter_->preferencesLayout()->maximumContentHeight().value(),
                 FittedWindowLayout::contentLimit(
                     screenHeight, controller->window().frameGeometry().height() - controller->window().height()));
    }

    void openingTwiceMakesOneWindowAndBringsItBackCentred() {
        presenter_->openPreferences();
        runAllTurns();
        const auto first = presenter_->preferencesWindow();
        first->window().move(0, 0);
        first->window().close();

        presenter_->openPreferences();
        runAllTurns();
        QCOMPARE(presenter_->preferencesWindow(), first);
        QVERIFY(first->isOpen());
        QCOMPARE(first->window().frameGeometry().center(),
                 QGuiApplication::primaryScreen()->availableGeometry().center());
    }

private:
    void runAllTurns() {
        while (queue_->runTurn() > 0) {
        }
    }

    std::shared_ptr<TurnByTurnMainQueue> queue_;
    std::shared_ptr<AppWindowPresenter> presenter_;
};

CORVALE_REGISTER_QTEST(AppWindowPresenterTest);

#include "AppWindowPresenterTest.moc"
