/*
 * A modal editor for the welcome words kept in the program folder's flow_word.txt. The constructor
 * builds the widgets and links the word list's reset, appended and removed signals to the list
 * widget, then loads the file. The add and delete buttons change only the word list, and the list
 * widget follows through those signals. The first call to done, whatever its result, writes the
 * list back to the file, so every way of closing the dialog saves.
 */
#include "editors/all_set/all_set.h"

#include "editors/editors.h"
#include "station_files/stationprompts.h"

#include "listfile/welcomewordlist.h"
#include "platform/paths.h"

#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace ktv::barstation {

QString welcome_words_path()
{
    return platform::program_path(u"\\flow_word.txt");
}

// m_words is created with the dialog as its parent, so it is destroyed with the dialog; it must
// exist before the signal connections and the load below.
all_set::all_set(QWidget *parent) : QDialog(parent), m_words(new listfile::WelcomeWordList(this))
{
    setObjectName(QStringLiteral("all_set"));
    setWindowTitle(QStringLiteral(u"参数设置"));
    setFixedSize(410, 356);

    m_List1 = new QListWidget(this);
    m_List1->setObjectName(QStringLiteral("List1"));
    m_List1->setGeometry(8, 8, 361, 208);
    m_Text1 = new QLineEdit(QStringLiteral(u"欢迎光临"), this);
    m_Text1->setObjectName(QStringLiteral("Text1"));
    m_Text1->setGeometry(8, 232, 361, 21);

    connect(add_button(this, "Command1", QStringLiteral(u"加入欢迎词"), QRect(8, 264, 113, 25)), &QPushButton::clicked, this, &all_set::add_word);
    connect(add_button(this, "Command2", QStringLiteral(u"删除欢迎词"), QRect(144, 264, 113, 25)), &QPushButton::clicked, this, &all_set::delete_word);
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line2"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(0, 295, 408, 2);
    connect(add_button(this, "Command4", QStringLiteral(u"退出"), QRect(280, 312, 73, 33)), &QPushButton::clicked, this, &QDialog::accept);

    // These three connections are the only route from the word list to m_List1, so a row index in
    // the model always matches the same row in the widget.
    connect(m_words, &listfile::WelcomeWordList::reset, this, &all_set::show_words);
    connect(m_words, &listfile::WelcomeWordList::appended, this, [this](int row) {
        // The row already holds the new word when this runs, so the widget reads the word from the
        // model instead of copying the typed text.
        m_List1->addItem(m_words->words().at(row));
    });
    // takeItem hands the item back without deleting it, so it is deleted here.
    connect(m_words, &listfile::WelcomeWordList::removed, this, [this](int row) { delete m_List1->takeItem(row); });
    // A missing or unreadable file is an empty list.
    m_words->load(welcome_words_path());
}

QStringList all_set::words() const
{
    return m_words->words();
}

void all_set::show_words()
{
    m_List1->clear();
    m_List1->addItems(m_words->words());
}

void all_set::add_word()
{
    // Added needs no work here, because any change the list makes reaches the widget only through
    // the constructor's connections.
    switch (m_words->add(m_Text1->text())) {
    case listfile::WordOutcome::Added:
        break;
    case listfile::WordOutcome::HasQuote:
        // The file keeps each word between double quotes; one inside would split the word.
        inform(this, QStringLiteral(u"欢迎词中不能有双引号(\")，请改用其它符号。"));
        break;
    case listfile::WordOutcome::DoesNotFit:
        inform(this, QStringLiteral(u"欢迎词中有无法保存的字符，请修改。"));
        break;
    }
}

void all_set::delete_word()
{
    // Only the first selected row is removed on each press; with nothing selected the press does
    // nothing.
    const QList<QListWidgetItem *> selected = m_List1->selectedItems();
    if (selected.isEmpty())
        return;
    m_words->remove(m_List1->row(selected.first()));
}

void all_set::done(int result)
{
    // done can run more than once during a close; m_saved limits the write to the first call, and
    // a failed save is reported but still lets the dialog close.
    if (!m_saved) {
        m_saved = true;
        QString error;
        if (!m_words->save(welcome_words_path(), &error))
            inform(this, QStringLiteral(u"欢迎词未能保存：") + error);
    }
    QDialog::done(result);
}

}  // namespace ktv::barstation
