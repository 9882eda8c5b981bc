/*
 * Sifts the shown and selected file IDs into lists of existing files and of pictures, and gives
 * the batch dialogs their common opening steps and controls. View goes through Prepare, which
 * resets the result and builds the sets before Form_Load, because a form may read the sets while
 * it loads. A derived dialog calls MakeCommandButtons before LayOutBatchDialog, which puts both
 * command buttons in its row.
 */
#include "BatchFileSets.h"

#include "BatchForms.h"
#include "DialogFit.h"
#include "FormCommon.h"
#include "modFileListCtrl.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

void Sort(const std::vector<int32_t>& ids, int32_t n, std::vector<int32_t>& files, std::vector<int32_t>& pics)
{
    files.clear();
    pics.clear();
    // The count may disagree with the vector's size, so it is held within it: a count of 5 over 3
    // IDs reads 3, and a negative count reads none.
    n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(ids.size()));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t FID = ids[static_cast<size_t>(i)];
        // An ID that fails here enters neither list, so pics is a subset of files. Both keep the
        // order and the duplicates of the input.
        if (!IsFIDExist(FID)) continue;
        files.push_back(FID);
        if (FL_GetPmd(FID) > 0) pics.push_back(FID);
    }
}

} // namespace

void BatchFileSets::Build(const std::vector<int32_t>& pFFIDs, int32_t pnFFID, const std::vector<int32_t>& pSFIDs,
                          int32_t pnSFID)
{
    Sort(pSFIDs, pnSFID, selFiles, selPics);
    Sort(pFFIDs, pnFFID, shownFiles, shownPics);
}

const std::vector<int32_t>& BatchFileSets::Of(int32_t set) const
{
    switch (set) {
    case 0: return shownFiles;
    case 1: return selFiles;
    case 3: return selPics;
    default: return shownPics;
    }
}

void BatchFileDialog::Prepare(const std::vector<int32_t>& pFFIDs, int32_t pnFFID, const std::vector<int32_t>& pSFIDs,
                              int32_t pnSFID)
{
    // Stands until a derived dialog sets another value, so closing without a finished run returns
    // -1.
    m_result = -1;
    m_sets.Build(pFFIDs, pnFFID, pSFIDs, pnSFID);
    Form_Load();
}

int32_t BatchFileDialog::View(const std::vector<int32_t>& pFFIDs, int32_t pnFFID, const std::vector<int32_t>& pSFIDs,
                              int32_t pnSFID)
{
    Prepare(pFFIDs, pnFFID, pSFIDs, pnSFID);
    // Blocks until the dialog closes. Its own return code is dropped, as m_result carries the
    // outcome.
    exec();
    return m_result;
}

QHBoxLayout* BatchFileDialog::SourceRow(QWidget* parent)
{
    cboSrcFile = new QComboBox(parent);
    cboSrcFile->setObjectName(QStringLiteral("cboSrcFile"));
    // The entries come after the box is laid out: its size follows them, and a narrow screen
    // never squeezes it below its longest entry (the body scrolls instead). The box's own
    // smallest size is not recomputed as entries come, so the layout keeps it at its full size.
    cboSrcFile->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cboSrcFile->setSizePolicy(QSizePolicy::Minimum, cboSrcFile->sizePolicy().verticalPolicy());
    lblSrcFile = batchform::Label("対象ファイル(&S)：", cboSrcFile, parent);
    lblSrcFileNum = new QLabel(parent);
    lblSrcFileNum->setObjectName(QStringLiteral("lblSrcFileNum"));
    auto* row = new QHBoxLayout;
    row->addWidget(lblSrcFile);
    row->addWidget(cboSrcFile);
    row->addWidget(lblSrcFileNum);
    row->addStretch(1);
    return row;
}

void BatchFileDialog::MakeCommandButtons(const QString& run)
{
    cmdExit = kvform::DialogButton(run, QStringLiteral("cmdExit"), this);
    cmdCancel = kvform::DialogButton(QString::fromUtf8("キャンセル"), QStringLiteral("cmdCancel"), this);
    cmdExit->setDefault(true);
}

void BatchFileDialog::LayOutBatchDialog(QWidget* body)
{
    kvform::ScrollingBody(this, body, kvform::ButtonRow({cmdExit, cmdCancel}));
    kvform::EnableWith(body, {cmdExit});
}
