// The HTML album's fixture: the picture list's catalogue on test drive X: (real thumbnails from
// the store), a scripted message box, and an album job with the dialog's default names.
#pragma once

#include "PicListTestSupport.h"

#include "TextCodec.h"
#include "modHtmlMake.h"

#include <QRegularExpression>
#include <QTimer>

#include <fstream>
#include <iterator>

namespace html_test {

namespace fs = std::filesystem;

class HtmlAlbumTest : public piclist_test::PicListTest {
protected:
    // The job the dialog fills for `files` files, rows x cols, in a layout.
    HtmlJobRec Job(int32_t style, int32_t files, int32_t rows = 5, int32_t cols = 3, const std::string& ext = ".htm")
    {
        HtmlJobRec job;
        job.Comment = "Kavrel 自動作成ページ 2001/05/01 12:00:00";
        x_.Dir("out");
        job.OutFolder = x_.Win("out") + "\\";
        job.TopFileName = "index" + ext;
        job.ContentsFileName = "contents" + ext;
        job.MenuFileName = "menu" + ext;
        job.ViewFileName = "view" + ext;
        job.StyleNo = style;
        job.Rows = rows;
        job.Cols = style == 1 ? cols : 1;
        const int32_t per = job.Rows * job.Cols;
        job.Pages = std::max(1, (files + per - 1) / per);
        job.PageKeta = DecimalDigits(job.Pages - 1);
        job.FileKeta = DecimalDigits(std::max(files - 1, 0));
        job.FileCount = files;
        return job;
    }
    // n registered, analysed pictures pics\a0.png ... of w x h.
    std::vector<int32_t> Files(int32_t n, int w = 64, int h = 48, const std::string& folder = "pics")
    {
        Folder(folder);
        std::vector<int32_t> v;
        for (int32_t i = 0; i < n; ++i) {
            const std::string rel = folder + "\\a" + std::to_string(i) + ".png";
            Picture(rel, w, h);
            const int32_t FID = Reg(rel);
            Analyse(FID);
            v.push_back(FID);
        }
        return v;
    }
    int32_t Run(const HtmlJobRec& job, const std::vector<int32_t>& FIDs)
    {
        return WriteHtmlPages(job, FIDs, static_cast<int32_t>(FIDs.size()), work_);
    }
    // A page of the output folder as UTF-8 text (CP932 bytes decoded).
    std::string Page(const std::string& rel) const { return platform::DecodeTextFile(x_.Get("out\\" + rel)); }
    bool Has(const std::string& rel) const { return fs::exists(x_.Host("out\\" + rel)); }
    QImage Image(const std::string& rel) const { return QImage(QString::fromStdString(x_.Host("out\\" + rel))); }

    HtmlWorkArea work_;
};

} // namespace html_test
