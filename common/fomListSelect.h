// The choice of one entry from a list of texts (the keyword setup's choice of a class).
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

class fomListSelect : public QDialog {
public:
    explicit fomListSelect(QWidget* parent = nullptr);

    // Offers lst[0] to lst[n - 1] (no more than lst holds) under the prompt mes and the caption
    // Title, with lst[Idx] selected at first. The index in lst of the entry chosen; -1 when the
    // user cancelled. With no entry selected (Idx outside the offered ones) OK stays disabled
    // until the user picks one.
    int32_t Edit(const std::vector<std::string>& lst, int32_t n, std::string_view mes, std::string_view Title, int32_t Idx);

    QLabel* lblMessage = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* cboList = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void Form_Load();
    void cmdOK_Click();

    int32_t m_idx = -1;
    std::string m_mes;
    std::vector<std::string> m_list;
    int32_t m_n = 0;
    int32_t m_result = -1;
    std::string m_title;
};
