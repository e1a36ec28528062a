// The one list of the clear's outcomes: key, the program's text, its English.
#include "common/text_mark.h"
#include "veltrix/clear.h"

namespace {

// One row of the list. The accessors below hand out these pointers directly, so the strings must
// stay literals.
struct OutcomeWords {
    const char* key;
    const char* text;
    const char* english;
};

// By outcome value.
constexpr OutcomeWords OUTCOMES[] = {
    {"cleared", "清除接收器配对成功", N_("pairing data cleared")},
    {"no_receiver", "没有找到Tavrin的设备", N_("no Tavrin receiver found")},
    {"info_failed", "获取设备信息失败", N_("the device information could not be read")},
    {"not_receiver", "不是接收器", N_("the device is not a receiver")},
    {"mouse_on", "请关闭配对鼠标,否则配对清除不掉", N_("switch the paired mouse off, or the pairing cannot be cleared")},
    {"clear_refused", "清除失败", N_("the receiver refused to clear")},
};

// The outcome is itself the index into OUTCOMES, so the range check must come first, and a new
// outcome needs both its row at that position and a wider upper bound here.
const OutcomeWords* wordsOf(int32_t outcome) {
    if (outcome < VELTRIX_CLEARED || outcome > VELTRIX_CLEAR_REFUSED) return nullptr;
    return &OUTCOMES[outcome];
}

}  // namespace

// A value outside the list gives an empty string, never null.
const char* veltrix_outcome_key(int32_t outcome) {
    const OutcomeWords* words = wordsOf(outcome);
    return words != nullptr ? words->key : "";
}

const char* veltrix_outcome_text(int32_t outcome) {
    const OutcomeWords* words = wordsOf(outcome);
    return words != nullptr ? words->text : "";
}

// Gives the English exactly as the table holds it; no translation is looked up here.
const char* veltrix_outcome_english(int32_t outcome) {
    const OutcomeWords* words = wordsOf(outcome);
    return words != nullptr ? words->english : "";
}
