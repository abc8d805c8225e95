#pragma once

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;

namespace ktv::listfile {
class WelcomeWordList;
}

namespace ktv::barstation {

/** Native path of the welcome words file (program folder + "\flow_word.txt"). */
QString welcome_words_path();

/**
 * The welcome words editor "参数设置": the list of flow_word.txt, a box for
 * the word to add and buttons to add and delete. The words live in a
 * widget-free list (listfile::WelcomeWordList) the window shows. Closing the
 * window (by "退出" or the close box) rewrites the file with the list.
 */
class all_set : public QDialog
{
    Q_OBJECT
public:
    explicit all_set(QWidget *parent = nullptr);

    /** The words as they stand now. */
    QStringList words() const;
    /** The words being edited. */
    const listfile::WelcomeWordList &word_list() const { return *m_words; }

    void done(int result) override;

private:
    void add_word();
    void delete_word();
    void show_words();

    listfile::WelcomeWordList *m_words = nullptr;
    QListWidget *m_List1 = nullptr;
    QLineEdit *m_Text1 = nullptr;
    bool m_saved = false;
};

}  // namespace ktv::barstation
