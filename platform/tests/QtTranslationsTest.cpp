/*
 * Switches Qt's own dialogs, the default locale and the MIME type descriptions to Japanese, then
 * checks that removal brings back what was there before. The installation is shared by the whole
 * process, so each test takes it out again at its end, and the first one needs to start without it
 * because it reads the English button text first.
 */
#include "QtTranslations.h"

#include "DesktopShell.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The text of the file dialog's accept button, as the dialog shows it when it opens.
QString AcceptButtonText()
{
    QFileDialog dialog;
    // A native dialog would have no Qt button box among its children to search.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    auto* box = dialog.findChild<QDialogButtonBox*>();
    if (!box) return {};
    QPushButton* accept = box->button(QDialogButtonBox::Open);
    return accept ? accept->text() : QString();
}

} // namespace

TEST(QtTranslations, TheStockDialogsSpeakJapanese)
{
    // The ampersand marks the shortcut letter, so "&Open" and "Open" compare equal once it is
    // removed.
    ASSERT_EQ(AcceptButtonText().remove(QLatin1Char('&')), QStringLiteral("Open")) << "before: Qt's own text";
    ASSERT_TRUE(platform::InstallQtTranslations()) << platform::QtTranslationsFile();
    EXPECT_TRUE(platform::InstallQtTranslations()) << "a second call keeps the catalogue";
    const QString accept = AcceptButtonText();
    // An empty text would pass the next check too, so a button that was not found has to be caught
    // here.
    EXPECT_FALSE(accept.isEmpty());
    EXPECT_FALSE(accept.contains(QStringLiteral("Open"))) << accept.toStdString();

    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"), QMessageBox::Yes | QMessageBox::No);
    EXPECT_NE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Yes"));

    platform::RemoveQtTranslations();
    EXPECT_EQ(AcceptButtonText().remove(QLatin1Char('&')), QStringLiteral("Open")) << "taken out again";
}

// The programs speak Japanese whatever the environment's locale: the MIME database's type
// descriptions come in Japanese where it has them.
TEST(QtTranslations, TypeDescriptionsAreJapanese)
{
    // A default-constructed QLocale takes the default of this moment, so it has to be made before
    // the installation changes it.
    const QLocale before;
    platform::InstallQtTranslations();
    EXPECT_EQ(QLocale().language(), QLocale::Japanese);
    const std::pair<const char*, const char*> types[] = {
        {"image/jpeg", "JPEG 画像"}, {"image/png", "PNG 画像"}, {"image/bmp", "Windows BMP 画像"}, {"no/such-type", ""}};
    for (const auto& [type, text] : types) EXPECT_EQ(platform::MimeTypeDescription(type), text) << type;
    platform::RemoveQtTranslations();
    EXPECT_EQ(QLocale(), before) << "given back";
}
