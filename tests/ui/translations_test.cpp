// Qt's own texts (standard buttons, the file dialog) read in Chinese once the
// programs' start-up has loaded Qt's translations, whatever the machine's locale.

#include "ui/translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

struct Texts
{
    QString ok, cancel, save, look_in, file_type;
};

Texts qt_texts()
{
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto label = [&dialog](const char *name) {
        auto *l = dialog.findChild<QLabel *>(QLatin1String(name));
        return l ? l->text() : QStringLiteral("<no label %1>").arg(QLatin1String(name));
    };
    return {box.button(QDialogButtonBox::Ok)->text(), box.button(QDialogButtonBox::Cancel)->text(),
            box.button(QDialogButtonBox::Save)->text(), label("lookInLabel"), label("fileTypeLabel")};
}

}  // namespace

class TranslationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void qt_texts_are_chinese_once_loaded()
    {
        // The test machine's locale is not Chinese: without the translations Qt speaks English.
        QLocale::setDefault(QLocale::c());
        const Texts before = qt_texts();
        QCOMPARE(before.ok, QStringLiteral("OK"));
        QCOMPARE(before.cancel, QStringLiteral("Cancel"));

        QString error;
        QVERIFY2(ktv::ui::install_qt_translations(qApp, &error), qPrintable(error));
        const Texts after = qt_texts();
        QCOMPARE(after.ok, QStringLiteral("确定"));
        QCOMPARE(after.cancel, QStringLiteral("取消"));
        QCOMPARE(after.save, QStringLiteral("保存"));
        QCOMPARE(after.look_in, QStringLiteral("查找范围："));
        QCOMPARE(after.file_type, QStringLiteral("文件类型："));
    }
};

QTEST_MAIN(TranslationsTest)
#include "translations_test.moc"
