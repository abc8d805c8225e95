#include "station_files/national.h"

#include "platform/paths.h"
#include "platform/share.h"
#include "platform/singleinstance.h"
#include "profile/profile.h"
#include "store/barfiles.h"
#include "store/passwords.h"
#include "text/gbk.h"

#include <QMessageBox>
#include <QPushButton>

namespace ktv::barstation {
namespace {

AskHook &ask_hook()
{
    static AskHook hook;
    return hook;
}

ShowHook &critical_hook()
{
    static ShowHook hook;
    return hook;
}

}  // namespace

QString boxall_path()
{
    return platform::program_path(u"\\box_all.ini");
}

QString read_boxall_ini(const QString &section, const QString &key, const QString &fallback)
{
    const Profile profile(boxall_path());
    return profile.read_text(gbk::from_unicode(section), gbk::from_unicode(key), fallback);
}

bool write_boxall_ini(const QString &section, const QString &key, const QString &value)
{
    Profile profile(boxall_path());
    return profile.write_text(gbk::from_unicode(section), gbk::from_unicode(key), value);
}

int room_count_setting()
{
    const Profile profile(boxall_path());
    return qBound(0, profile.read_int("BOX", "ALLBOX", 0), store::max_rooms);
}

QString alert_sound_path(const QString &key)
{
    const Profile profile(boxall_path());
    const QByteArray k = gbk::from_unicode(key);
    // The default is the program's own sound; only a written value goes through the 55-byte read.
    const QByteArray raw = profile.read_raw("WAV", k);
    if (raw.isNull())
        return platform::program_path(QString(QStringLiteral("\\wav\\") + key + QStringLiteral(".wav")));
    const QString value = gbk::to_unicode(gbk::cut(raw, Profile::max_value_bytes));
    return value.isEmpty() ? QString() : platform::native_path(value);
}

QString rooms_db_path()
{
    return platform::program_path(u"\\value1.mdb");
}

QString journal_db_path()
{
    return platform::program_path(u"\\detail.mdb");
}

QString rooms_db_password()
{
    return store::rooms_password(Profile(boxall_path()));
}

QString journal_db_password()
{
    return store::journal_password(Profile(boxall_path()));
}

bool check_single_instance(platform::SingleInstance &guard)
{
    if (guard.acquire())
        return true;
    show_critical(nullptr, QStringLiteral(u"这程序已执行"));
    guard.ask_holder_to_raise();
    return false;
}

bool publish_program_share()
{
    return platform::publish_share(QStringLiteral("RedoZaz"), platform::program_dir(), QStringLiteral(u"吧台服务"));
}

bool ask_yes_no(QWidget *parent, const QString &text)
{
    if (ask_hook())
        return ask_hook()(text);
    QMessageBox box(QMessageBox::Question, station_title(), text, QMessageBox::Yes | QMessageBox::No, parent);
    // The captions a Chinese desktop gives these buttons (Qt ships no Chinese texts for them here).
    box.button(QMessageBox::Yes)->setText(QStringLiteral(u"是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral(u"否(&N)"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void show_critical(QWidget *parent, const QString &text)
{
    if (critical_hook()) {
        critical_hook()(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, station_title(), text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral(u"确定"));
    box.exec();
}

void set_message_hooks(AskHook ask, ShowHook critical)
{
    ask_hook() = std::move(ask);
    critical_hook() = std::move(critical);
}

QString station_title()
{
    return QStringLiteral("barstation");
}

}  // namespace ktv::barstation
