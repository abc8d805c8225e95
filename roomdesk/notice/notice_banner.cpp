/*
 * Shows the bar's notice as a frameless, always-on-top tooltip window that takes neither focus nor
 * mouse input, with one centred, wrapping label of yellow plain text on dark red. The window
 * starts hidden; render fills the label, sizes the window from the room's run values and shows it,
 * or hides it when the text is empty.
 */
#include "notice/notice_banner.h"

#include "room/room.h"

#include "ui/fonts.h"

#include <QHBoxLayout>
#include <QLabel>

namespace ktv::desk {

NoticeBanner::NoticeBanner(Room &room)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_room(room)
{
    setObjectName(QStringLiteral("notice_banner"));
    setWindowTitle(QStringLiteral("通知"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("background: #8B0000;"));
    l_text = new QLabel(this);
    l_text->setObjectName(QStringLiteral("l_notice"));
    l_text->setFont(ui::pixel_font(QStringLiteral("宋体"), 21.75, true));
    l_text->setStyleSheet(QStringLiteral("color: #FFFF00; background: transparent;"));
    l_text->setTextFormat(Qt::PlainText);  // the bar's text as it is, never markup
    l_text->setWordWrap(true);
    l_text->setAlignment(Qt::AlignCenter);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->addWidget(l_text);
    hide();
}

void NoticeBanner::render(const QString &text)
{
    if (text.isEmpty()) {
        hide();
        return;
    }
    l_text->setText(text);
    const RunValues &v = m_room.values();
    // The wrapped text's height at the display width minus the 12+12 side margins, plus the 4+4
    // top and bottom margins, and never under 64; a label needing 100 px gives 108.
    const int height = qMax(height_px, l_text->heightForWidth(v.screen_w_px - 24) + 8);
    // Capped at half the display height, so on a 768 px display the banner is at most 384 px tall.
    setGeometry(v.screen_left, 0, v.screen_w_px, qMin(height, v.screen_h_px / 2));
    show();
    raise();
}

}  // namespace ktv::desk
