/*
 * Keeps the welcome words in memory between load and save: load replaces the whole list and emits
 * reset, add and remove change one row and emit its signal, and the file changes only when save
 * writes the list.
 */
#include "listfile/welcomewordlist.h"

#include "listfile/flowword.h"

namespace ktv::listfile {

WelcomeWordList::WelcomeWordList(QObject *parent) : QObject(parent) {}

void WelcomeWordList::load(const QString &native_file)
{
    m_words = read_welcome_words(native_file);
    Q_EMIT reset();
}

WordOutcome WelcomeWordList::add(const QString &word)
{
    // The quote test runs first, so a word with a quote and an unkeepable character reports
    // HasQuote.
    if (word.contains(u'"'))
        return WordOutcome::HasQuote;
    if (!welcome_word_fits(word))
        return WordOutcome::DoesNotFit;
    m_words.append(word);
    Q_EMIT appended(int(m_words.size()) - 1);
    return WordOutcome::Added;
}

bool WelcomeWordList::remove(int row)
{
    if (row < 0 || row >= m_words.size())
        return false;
    m_words.removeAt(row);
    Q_EMIT removed(row);
    return true;
}

bool WelcomeWordList::save(const QString &native_file, QString *error) const
{
    return write_welcome_words(native_file, m_words, error);
}

}  // namespace ktv::listfile
