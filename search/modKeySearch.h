// The keyword and memo search engine: the files whose file-info record passes a keyword test
// (OR, AND or NOT over a set of keyword IDs) and a memo test (contains a text, exactly), kept
// when they lie in the chosen location. It runs inside its dialog, shows its progress in the
// dialog's caption, yields to the message loop and stops when the abort flag is set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

// The criteria the dialog hands to the engine.
struct KeySearchCond {
    int32_t Location = -1;         // -1 all searchable albums, -2 shown files, -3 whole catalogue, else an AID
    bool SubFlg = true;            // the folders below the album folders too
    std::string Memo;              // already trimmed; "" for no memo test
    int32_t Kind = 0;              // 0 OR, 1 AND, any other value NOT
    std::vector<int32_t> Keys;     // the keyword IDs
    int32_t nKey = 0;
    std::vector<int32_t> ViewFIDs; // location -2: the files the list showed when Search was pressed
    int32_t nViewFID = 0;
    QWidget* Dialog = nullptr;     // whose caption shows the progress
};

// Kind values as the dialog sends them.
inline constexpr int32_t kKeyOr = 0;
inline constexpr int32_t kKeyAnd = 1;
inline constexpr int32_t kKeyNot = 2;

// The hits, in the order the walk met them (file-info slots; file-table slots for NOT without
// memo and for a search without any criterion), FIDs sized to their number. 0 when nothing
// matched or the search was cancelled (FIDs then empty). Sets the busy flag for the run, clears
// the abort flag at its start and puts the dialog's caption back at its end.
int32_t SearchKeyWord(const KeySearchCond& cond, std::vector<int32_t>& FIDs);

// The files that pass the keyword and memo test, in walk order, FIDs sized to their number;
// the caption shows prefix and the progress. Stops, keeping what it found, when the abort flag
// is set.
int32_t KeyWordCandidates(int32_t kind, const std::vector<int32_t>& keys, int32_t nKey, std::string_view memo,
                          std::vector<int32_t>& FIDs, QWidget* dialog, const std::string& prefix);
