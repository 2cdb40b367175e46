/*
 * Checks how arguments become requests, with a table of command lines for help and version and a
 * direct test for refusals. Each line is split at its spaces into words, and the functions under
 * test receive views of them.
 */
#include "Corvale/shell/CommandLine.h"
#include "tests/support/QtTestRegistry.h"

#include <QTest>

#include <vector>

using namespace corvale;

namespace {

using Action = CommandLineRequest::Action;

/// The words of `line` as a program's arguments, and views of them.
struct Arguments {
    // The views point into words, so a copy of this struct would still refer to the strings of the
    // original.
    explicit Arguments(const QString& line) {
        for (const QString& word : line.split(' ', Qt::SkipEmptyParts))
            words.push_back(word.toStdString());
        // Made once every word is in place, so that none of them moves under its view.
        views.assign(words.begin(), words.end());
    }

    std::vector<std::string> words;
    std::vector<std::string_view> views;
};

}  // namespace

// Lets the enum be a column of the test table. Qt requires the declaration outside any namespace,
// hence the full name and not the alias.
Q_DECLARE_METATYPE(CommandLineRequest::Action)

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void helpAndVersionAreAnsweredBeforeAnythingElse_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing") << "" << Action::run << "";
        QTest::newRow("version") << "--version" << Action::print << "corvale 1.2.3\n";
        QTest::newRow("short version") << "-v" << Action::print << "corvale 1.2.3\n";
        QTest::newRow("help") << "--help" << Action::print << "Usage: corvale [OPTION]";
        QTest::newRow("short help") << "-h" << Action::print << "Usage: corvale [OPTION]";
        QTest::newRow("the first one counts") << "--version --help" << Action::print << "corvale 1.2.3\n";
        // The option is found behind arguments that mean nothing to this program.
        QTest::newRow("among others") << "-display :3 --help" << Action::print << "Usage: corvale [OPTION]";
        // Left to the toolkit, which takes its own and leaves the rest to be refused.
        QTest::newRow("the toolkit's options") << "-platform offscreen" << Action::run << "";
        QTest::newRow("a near miss") << "--versions" << Action::run << "";
    }
    void helpAndVersionAreAnsweredBeforeAnythingElse() {
        QFETCH(QString, arguments);
        QFETCH(Action, action);
        QFETCH(QString, message);
        // The temporary arguments last until the end of this statement, which is enough because
        // the request holds its own message.
        const CommandLineRequest request = readCommandLine(Arguments(arguments).views, "1.2.3");
        QCOMPARE(request.action, action);
        // Only the beginning is compared, so the help rows need not repeat the whole text.
        QVERIFY2(QString::fromStdString(request.message).startsWith(message), request.message.c_str());
        // Every string starts with an empty one, so the rows that expect no message need this
        // check as well.
        QCOMPARE(request.message.empty(), message.isEmpty());
    }

    void whatTheToolkitLeavesIsRefused() {
        QCOMPARE(unexpectedArguments(Arguments("").views), CommandLineRequest{});
        const CommandLineRequest request = unexpectedArguments(Arguments("--versions extra").views);
        QCOMPARE(request.action, Action::refuse);
        QCOMPARE(request.message,
                 std::string("corvale: unexpected argument '--versions'\nTry 'corvale --help' for more.\n"));
    }
};

CORVALE_REGISTER_QTEST(CommandLineTest);
#include "CommandLineTest.moc"
