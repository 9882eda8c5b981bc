#include "fomMsgbox.h"

#include "FormTestSupport.h"

#include <QFontInfo>
#include <QLabel>
#include <QScreen>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

const char* const kTitle = "削除の確認";
const char* const kQuestion = "選択された 3 個のファイルをごみ箱に移動します。宜しいですか？";

// Shows the box and answers it with `answer` inside its loop.
int32_t Ask(fomMsgbox& f, std::function<void(fomMsgbox&)> answer, int32_t ico = 0)
{
    formtest::OnModal([&f, answer](QWidget*) {
        // A mnemonic (Alt+Y) reaches only the active window; on a busy machine the box can be
        // shown before the platform has made it active.
        f.activateWindow();
        (void)QTest::qWaitForWindowActive(&f, 5000);
        answer(f);
    });
    return f.View(ico, kTitle, kQuestion);
}

} // namespace

TEST(fomMsgbox, OnlyYesAnswersOne)
{
    struct Case {
        const char* name;
        std::function<void(fomMsgbox&)> answer;
        int32_t result;
    } cases[] = {
        {"Yes clicked", [](fomMsgbox& f) { f.cmdYes->click(); }, 1},
        {"Y", [](fomMsgbox& f) { QTest::keyClick(&f, Qt::Key_Y); }, 1},
        {"Alt+Y", [](fomMsgbox& f) { QTest::keyClick(&f, Qt::Key_Y, Qt::AltModifier); }, 1},
        {"No clicked", [](fomMsgbox& f) { f.cmdNo->click(); }, -1},
        {"N", [](fomMsgbox& f) { QTest::keyClick(&f, Qt::Key_N); }, -1},
        {"Enter", [](fomMsgbox& f) { QTest::keyClick(f.focusWidget(), Qt::Key_Return); }, -1},
        {"Esc", [](fomMsgbox& f) { QTest::keyClick(f.focusWidget(), Qt::Key_Escape); }, -1},
        {"close box", [](fomMsgbox& f) { f.close(); }, -1},
    };
    fomMsgbox f;
    for (const auto& c : cases) {
        EXPECT_EQ(Ask(f, c.answer), c.result) << c.name;
        EXPECT_FALSE(f.isVisible()) << c.name;
    }
    // A Yes earlier does not carry over into the next call.
    EXPECT_EQ(Ask(f, [](fomMsgbox& g) { g.cmdYes->click(); }), 1);
    EXPECT_EQ(Ask(f, [](fomMsgbox& g) { g.close(); }), -1);
}

TEST(fomMsgbox, FormShowsTitleQuestionAndPicture)
{
    fomMsgbox f;
    for (int32_t ico = 0; ico < 6; ++ico) {
        QString title, text, yes, no;
        QImage shown;
        bool noDefault = false, fixed = false, centred = false;
        QString face;
        Ask(f, [&](fomMsgbox& g) {
            // Centred on the screen.
            const QPoint mid = g.screen()->availableGeometry().center();
            centred = (g.frameGeometry().center() - mid).manhattanLength() <= 2;
            face = QFontInfo(g.lblMessage->font()).family();
            title = g.windowTitle();
            text = g.lblMessage->text();
            shown = g.picIcon->pixmap().toImage();
            yes = g.cmdYes->text();
            no = g.cmdNo->text();
            noDefault = g.cmdNo->isDefault() && !g.cmdYes->isDefault();
            fixed = g.minimumSize() == g.maximumSize() && !(g.windowFlags() & Qt::WindowMinMaxButtonsHint);
            formtest::SaveShot(&g, "fomMsgbox-" + std::to_string(ico));
            g.close();
        }, ico);
        EXPECT_EQ(title.toStdString(), kTitle);
        EXPECT_EQ(text.toStdString(), kQuestion);
        EXPECT_EQ(yes.toStdString(), "はい(&Y)");
        EXPECT_EQ(no.toStdString(), "いいえ(&N)");
        EXPECT_TRUE(noDefault);
        EXPECT_TRUE(fixed);
        EXPECT_TRUE(centred);
        EXPECT_EQ(face.toStdString(), "IPAGothic");
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), fomMsgbox::IconPicture(ico)) << ico;
    }
    // The picture list stays hidden.
    for (auto* pic : f.picIconList) EXPECT_TRUE(pic->isHidden());
}

TEST(fomMsgbox, SixPicturesOfTheirOwn)
{
    std::vector<QImage> pics;
    for (int32_t ico = 0; ico < 6; ++ico) {
        const QImage img = fomMsgbox::IconPicture(ico);
        ASSERT_EQ(img.size(), QSize(32, 32)) << ico;
        // Transparent around the drawing, something drawn in the middle.
        EXPECT_EQ(qAlpha(img.pixel(0, 31)), 0) << ico;
        EXPECT_EQ(qAlpha(img.pixel(31, 0)), 0) << ico;
        EXPECT_EQ(qAlpha(img.pixel(16, 20)), 255) << ico;
        for (const auto& other : pics) EXPECT_NE(img, other) << ico;
        pics.push_back(img);
    }
    // The "!" pictures carry the red disc near their lower right corner; the bins do not.
    for (int32_t ico = 0; ico < 6; ++ico) {
        const QColor c = pics[static_cast<size_t>(ico)].pixelColor(27, 22);
        const bool red = c.red() > 150 && c.green() < 100 && c.blue() < 100;
        EXPECT_EQ(red, ico >= 3) << ico;
    }
    EXPECT_TRUE(fomMsgbox::IconPicture(6).isNull());
    EXPECT_TRUE(fomMsgbox::IconPicture(-1).isNull());

    // All six side by side, eight times enlarged, to look at.
    QImage sheet(6 * 32 * 8 + 5 * 8, 32 * 8, QImage::Format_ARGB32);
    sheet.fill(QColor(0xF0, 0xF0, 0xF0));
    QPainter p(&sheet);
    for (int i = 0; i < 6; ++i) p.drawImage(QPoint(i * (32 * 8 + 8), 0), pics[static_cast<size_t>(i)].scaled(256, 256));
    p.end();
    QLabel view;
    view.setPixmap(QPixmap::fromImage(sheet));
    view.resize(sheet.size());
    formtest::SaveShot(&view, "fomMsgbox-pictures");
}
