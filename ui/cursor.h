#pragma once

#include <Qt>

/**
 * The mouse pointer (cursor) over every window of the program: the wait
 * pointer while a slow step runs, and the console's hidden pointer.
 */
namespace ktv::ui {

/** Shows \a shape over every window while the object lives (the wait pointer by default). */
class CursorOverride
{
public:
    explicit CursorOverride(Qt::CursorShape shape = Qt::WaitCursor);
    ~CursorOverride();
    CursorOverride(const CursorOverride &) = delete;
    CursorOverride &operator=(const CursorOverride &) = delete;
};

/** Runs \a step under the wait pointer and gives its result. */
template <typename Step>
auto while_waiting(Step &&step)
{
    const CursorOverride wait(Qt::WaitCursor);
    return step();
}

/** Pointer hidden / shown over every window; each may be called again without effect. */
void hide_cursor();
void show_cursor();
bool cursor_hidden();

}  // namespace ktv::ui
