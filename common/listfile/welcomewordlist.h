#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

/**
 * The welcome words as the station's editor changes them: a list of words
 * read from flow_word.txt, changed word by word and written back at once.
 */
namespace ktv::listfile {

/** What became of a word offered to the list. */
enum class WordOutcome
{
    Added,
    HasQuote,    ///< a double quote would split the word in the file
    DoesNotFit,  ///< a character the file cannot keep (CR, LF, or one without GBK bytes)
};

/**
 * The welcome words being edited, without widgets: the editor's list shows
 * them and follows its signals.
 */
class WelcomeWordList : public QObject
{
    Q_OBJECT
public:
    explicit WelcomeWordList(QObject *parent = nullptr);

    const QStringList &words() const { return m_words; }
    /** The words of the file at \a native_file; a missing or unreadable file is an empty list. */
    void load(const QString &native_file);
    /** Appends \a word when the file can keep it. */
    WordOutcome add(const QString &word);
    /** Removes the word in row \a row; false for a row that does not exist. */
    bool remove(int row);
    /** Rewrites the file at \a native_file with the words; false with \a error when it could not. */
    bool save(const QString &native_file, QString *error = nullptr) const;

Q_SIGNALS:
    /** The words were read anew. */
    void reset();
    /** One was added, in row \a row (the last). */
    void appended(int row);
    /** The one in row \a row went. */
    void removed(int row);

private:
    QStringList m_words;
};

}  // namespace ktv::listfile
