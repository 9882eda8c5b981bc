#include "QtTranslations.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The text of the file dialog's accept button, as the dialog shows it when it opens.
QString AcceptButtonText()
{
    QFileDialog dialog;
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
    ASSERT_EQ(AcceptButtonText().remove(QLatin1Char('&')), QStringLiteral("Open")) << "before: Qt's own text";
    ASSERT_TRUE(platform::InstallQtTranslations()) << platform::QtTranslationsFile();
    EXPECT_TRUE(platform::InstallQtTranslations()) << "a second call keeps the catalogue";
    const QString accept = AcceptButtonText();
    EXPECT_FALSE(accept.isEmpty());
    EXPECT_FALSE(accept.contains(QStringLiteral("Open"))) << accept.toStdString();

    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"), QMessageBox::Yes | QMessageBox::No);
    EXPECT_NE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Yes"));

    platform::RemoveQtTranslations();
    EXPECT_EQ(AcceptButtonText().remove(QLatin1Char('&')), QStringLiteral("Open")) << "taken out again";
}
