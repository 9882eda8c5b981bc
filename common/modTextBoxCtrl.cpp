/*
 * Counts the laid-out lines of a text box and caps its length. A one-line box enforces the cap
 * itself; a multi-line box keeps it in a dynamic property, which a handler on the document's
 * change signal reads after each edit to cut the excess.
 */
#include "modTextBoxCtrl.h"

#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QVariant>

#include <limits>

namespace {

constexpr int kNoLimit = std::numeric_limits<int>::max();
const char* const kLimitProperty = "kavrelTextLimit";

int32_t DocumentLines(QTextDocument* doc)
{
    int32_t lines = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* layout = b.layout();
        const int n = layout ? layout->lineCount() : 0;
        // A block without a finished layout reports 0 lines and still counts as one.
        lines += n > 0 ? n : 1;
    }
    return lines > 0 ? lines : 1;
}

// Cuts the text beyond the limit, as soon as an edit made it longer.
void ClipToLimit(QObject* box, QTextDocument* doc)
{
    const int limit = box->property(kLimitProperty).toInt();
    // characterCount includes the final paragraph separator, hence the - 1: with limit 5, "abcdef"
    // counts 7, and 6 > 5 cuts the "f". The cut raises contentsChanged again, and that nested call
    // returns here.
    if (limit <= 0 || doc->characterCount() - 1 <= limit) return;
    QTextCursor c(doc);
    c.setPosition(limit);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

} // namespace

int32_t GetTextLineCount(QWidget* textBox)
{
    if (!textBox) return 0;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(textBox)) return DocumentLines(plain->document());
    if (auto* rich = qobject_cast<QTextEdit*>(textBox)) return DocumentLines(rich->document());
    return 1;
}

void SetTextLimit(QWidget* textBox, int32_t n)
{
    if (!textBox) return;
    const int limit = n <= 0 ? kNoLimit : n;
    if (auto* line = qobject_cast<QLineEdit*>(textBox)) {
        line->setMaxLength(limit);
        return;
    }
    QTextDocument* doc = nullptr;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(textBox)) doc = plain->document();
    else if (auto* rich = qobject_cast<QTextEdit*>(textBox)) doc = rich->document();
    if (!doc) return;
    // The property stays valid even at 0, so later calls only change the number and never connect
    // a second handler.
    const bool connected = textBox->property(kLimitProperty).isValid();
    textBox->setProperty(kLimitProperty, n <= 0 ? 0 : n);
    if (connected) return;
    auto* box = textBox;
    QObject::connect(doc, &QTextDocument::contentsChanged, box, [box, doc] { ClipToLimit(box, doc); });
}
