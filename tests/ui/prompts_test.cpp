// The shared message boxes as a user sees them (title, icon, button captions,
// default button, the answer of the button pressed), the recording prompts
// that tests install, and the font sizes of the screens.

#include "ui/cursor.h"
#include "ui/fonts.h"
#include "ui/prompts.h"
#include "ui/recordingprompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using ktv::ui::DesktopPrompts;
using ktv::ui::Icon;
using ktv::ui::RecordingPrompts;

namespace {

/** Runs \a look on the modal window as soon as it is up; \a look closes it. */
void when_modal(std::function<void(QWidget *)> look)
{
    // The modal window appears only once the blocking call enters its own event loop, so
    // when_modal must be called before that call, and a heap timer polls every 10 ms and deletes
    // itself after its one use.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, look] {
        // Ticks that find no modal window return and leave the timer polling.
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Stopping before look runs keeps look from running a second time while the window is
        // still up.
        timer->stop();
        timer->deleteLater();
        look(modal);
    });
    timer->start();
}

QStringList button_texts(QMessageBox *box)
{
    QStringList texts;
    for (QAbstractButton *b : box->buttons())
        texts << b->text();
    // Sorting makes the comparison independent of the order the box lays its buttons out in.
    texts.sort();
    return texts;
}

}  // namespace

class PromptsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void message_box_data()
    {
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("shown_icon");
        QTest::newRow("plain") << int(Icon::none) << int(QMessageBox::NoIcon);
        QTest::newRow("information") << int(Icon::information) << int(QMessageBox::Information);
        QTest::newRow("critical") << int(Icon::critical) << int(QMessageBox::Critical);
    }

    void message_box()
    {
        QFETCH(int, icon);
        QFETCH(int, shown_icon);
        QString title, text;
        QStringList buttons;
        int seen_icon = -1;
        // The lambda fills these locals while inform is still blocked in the box's loop, so they
        // are set before the comparisons below run.
        when_modal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            seen_icon = int(box->icon());
            buttons = button_texts(box);
            // Clicking OK closes the box and lets inform return.
            box->button(QMessageBox::Ok)->click();
        });
        // The int column is cast back to Icon; e.g. the "critical" row passes Icon::critical and
        // expects QMessageBox::Critical.
        DesktopPrompts().inform(nullptr, QStringLiteral("barstation"), QStringLiteral(u"这程序已执行"), Icon(icon));
        QCOMPARE(title, QStringLiteral("barstation"));
        QCOMPARE(text, QStringLiteral(u"这程序已执行"));
        QCOMPARE(seen_icon, shown_icon);
        // The box shows a single button with the expected caption.
        QCOMPARE(buttons, QStringList{QStringLiteral(u"确定")});
    }

    // The four rows cover each default button with each answer.
    void question_data()
    {
        QTest::addColumn<bool>("default_no");
        QTest::addColumn<bool>("press_yes");
        QTest::newRow("yes, No the default") << true << true;
        QTest::newRow("no, No the default") << true << false;
        QTest::newRow("yes, Yes the default") << false << true;
        QTest::newRow("no, Yes the default") << false << false;
    }

    void question()
    {
        QFETCH(bool, default_no);
        QFETCH(bool, press_yes);
        QString title, default_text;
        QStringList buttons;
        int seen_icon = -1;
        when_modal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            title = box->windowTitle();
            seen_icon = int(box->icon());
            buttons = button_texts(box);
            // defaultButton can be null, in which case an empty text is recorded.
            default_text = box->defaultButton() ? box->defaultButton()->text() : QString();
            box->button(press_yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        const bool yes = DesktopPrompts().ask_yes_no(nullptr, QStringLiteral("roomprep"),
                                                     QStringLiteral(u"是包厢机吗？"), default_no);
        QCOMPARE(yes, press_yes);
        QCOMPARE(title, QStringLiteral("roomprep"));
        QCOMPARE(seen_icon, int(QMessageBox::Question));
        // Both captions carry an (&N) or (&Y) mnemonic.
        QCOMPARE(buttons, (QStringList{QStringLiteral(u"否(&N)"), QStringLiteral(u"是(&Y)")}));
        // The No caption is the default exactly when default_no is true.
        QCOMPARE(default_text, default_no ? QStringLiteral(u"否(&N)") : QStringLiteral(u"是(&Y)"));
    }

    void input_box()
    {
        QStringList buttons;
        QString title, label;
        when_modal([&](QWidget *w) {
            auto *dialog = qobject_cast<QInputDialog *>(w);
            QVERIFY(dialog);
            title = dialog->windowTitle();
            label = dialog->labelText();
            // QInputDialog has no buttons() accessor, so its push buttons are found as children.
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                buttons << b->text();
            buttons.sort();
            // The typed value is set and accepted, so input_text returns 12.
            dialog->setTextValue(QStringLiteral("12"));
            dialog->accept();
        });
        const QString typed = DesktopPrompts().input_text(nullptr, QStringLiteral("barstation"),
                                                          QStringLiteral(u"输入KTV包房总数（不含大厅）"));
        QCOMPARE(typed, QStringLiteral("12"));
        QCOMPARE(title, QStringLiteral("barstation"));
        QCOMPARE(label, QStringLiteral(u"输入KTV包房总数（不含大厅）"));
        QCOMPARE(buttons, (QStringList{QStringLiteral(u"取消"), QStringLiteral(u"确定")}));

        // Rejecting the dialog makes input_text return an empty string.
        when_modal([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
        QCOMPARE(DesktopPrompts().input_text(nullptr, QStringLiteral("barstation"), QStringLiteral("?")), QString());
    }

    /** Recording prompts replace the desktop ones for their lifetime, in whatever order they end. */
    void recording_prompts_stack()
    {
        // With no recording prompts alive, prompts() gives the desktop implementation.
        QVERIFY(dynamic_cast<DesktopPrompts *>(&ktv::ui::prompts()));
        auto first = std::make_unique<RecordingPrompts>();
        QCOMPARE(&ktv::ui::prompts(), first.get());
        auto second = std::make_unique<RecordingPrompts>();
        QCOMPARE(&ktv::ui::prompts(), second.get());
        first.reset();  // the older ends first: the newer stays in use
        QCOMPARE(&ktv::ui::prompts(), second.get());

        second->answers = {false};
        second->answer = true;
        ktv::ui::prompts().inform(nullptr, QStringLiteral("t"), QStringLiteral("plain"), Icon::none);
        ktv::ui::prompts().inform(nullptr, QStringLiteral("t"), QStringLiteral("stop"), Icon::critical);
        // q1 takes the queued false from answers; with that list used up, q2 gets the fixed answer
        // true.
        QCOMPARE(ktv::ui::prompts().ask_yes_no(nullptr, QStringLiteral("t"), QStringLiteral("q1"), true), false);
        QCOMPARE(ktv::ui::prompts().ask_yes_no(nullptr, QStringLiteral("t"), QStringLiteral("q2"), false), true);
        // inform with Icon::none is recorded in informed, and with Icon::critical in critical.
        QCOMPARE(second->informed, QStringList{QStringLiteral("plain")});
        QCOMPARE(second->critical, QStringList{QStringLiteral("stop")});
        QCOMPARE(second->asked, (QStringList{QStringLiteral("q1"), QStringLiteral("q2")}));
        QCOMPARE(second->asked_default_no, (QList<bool>{true, false}));
        // titles gets one entry for each of the four calls.
        QCOMPARE(second->titles.size(), 4);

        second.reset();
        // Once every recording prompt has ended, the desktop prompts are in use again.
        QVERIFY(dynamic_cast<DesktopPrompts *>(&ktv::ui::prompts()));
    }

    void points_to_pixels_data()
    {
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("pixels");
        // The sizes the screens use.
        const struct { double points; int pixels; } rows[] = {
            {9, 12}, {9.75, 13}, {10.5, 14}, {12, 16}, {14.25, 19}, {15, 20}, {15.75, 21},
            {18, 24}, {20.25, 27}, {21.75, 29}, {24, 32}, {26.25, 35},
        };
        // Each pixel size is points times 4/3, e.g. 14.25 × 4/3 = 19 and 26.25 × 4/3 = 35.
        for (const auto &row : rows)
            QTest::addRow("%g pt", row.points) << row.points << row.pixels;
    }

    void points_to_pixels()
    {
        QFETCH(double, points);
        QFETCH(int, pixels);
        QCOMPARE(ktv::ui::points_to_pixels(points), pixels);
        // pixel_font must give the same pixel size as points_to_pixels, keep the family and apply
        // the bold flag.
        const QFont font = ktv::ui::pixel_font(QStringLiteral(u"宋体"), points, true);
        QCOMPARE(font.pixelSize(), pixels);
        QVERIFY(font.bold());
        QCOMPARE(font.family(), QStringLiteral(u"宋体"));
    }

    void font_substitutions()
    {
        ktv::ui::install_font_substitutions();
        ktv::ui::install_font_substitutions();  // a second call changes nothing
        // Qt keeps the substitutes in lower case.
        const QString chinese = QStringLiteral("wenquanyi zen hei");
        const QString sans = QStringLiteral("dejavu sans");
        // The Chinese faces get the Chinese font first, then sans; the Latin faces get their own
        // Latin family first, then the Chinese font.
        QCOMPARE(QFont::substitutes(QStringLiteral(u"宋体")), (QStringList{chinese, sans}));
        QCOMPARE(QFont::substitutes(QStringLiteral("MS Sans Serif")), (QStringList{sans, chinese}));
        QCOMPARE(QFont::substitutes(QStringLiteral("Times New Roman")),
                 (QStringList{QStringLiteral("dejavu serif"), chinese}));
        for (const char16_t *name : {u"黑体", u"楷体_GB2312", u"仿宋_GB2312"})
            QCOMPARE(QFont::substitutes(QString::fromUtf16(name)), (QStringList{chinese, sans}));
    }

    void hidden_cursor()
    {
        // The test expects the cursor to start out shown.
        QVERIFY(!ktv::ui::cursor_hidden());
        ktv::ui::hide_cursor();
        // A second hide while already hidden adds no further override.
        ktv::ui::hide_cursor();
        QVERIFY(ktv::ui::cursor_hidden());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
        {
            // CursorOverride shows a wait cursor for its scope and, once it ends, the blank cursor
            // is back.
            const ktv::ui::CursorOverride wait;
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
        ktv::ui::show_cursor();
        QVERIFY(!ktv::ui::cursor_hidden());
        QVERIFY(!QGuiApplication::overrideCursor());  // one show ends the one override of two hides
        // A show while nothing is hidden leaves no override in place.
        ktv::ui::show_cursor();
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

QTEST_MAIN(PromptsTest)
#include "prompts_test.moc"
