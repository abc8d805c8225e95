/*
 * Drives Qt's application-wide override-cursor stack: CursorOverride pushes a shape for its
 * lifetime, while hide_cursor and show_cursor push and pop one blank entry.
 */
#include "ui/cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace ktv::ui {
namespace {
// Stops a repeated hide from stacking a second blank entry.
bool g_cursor_hidden = false;
}

CursorOverride::CursorOverride(Qt::CursorShape shape)
{
    QGuiApplication::setOverrideCursor(shape);
}

CursorOverride::~CursorOverride()
{
    QGuiApplication::restoreOverrideCursor();
}

void hide_cursor()
{
    if (g_cursor_hidden)
        return;
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    g_cursor_hidden = true;
}

void show_cursor()
{
    if (!g_cursor_hidden)
        return;
    QGuiApplication::restoreOverrideCursor();
    g_cursor_hidden = false;
}

bool cursor_hidden()
{
    return g_cursor_hidden;
}

}  // namespace ktv::ui
