// Dialog answers for the bookmark editor, queued by a test; every question is recorded.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/qz_bookmarklogic.h"

namespace quorl::test {

// Stands in for the user when bookmark code opens a dialog. Dialogs() hands out four callbacks
// that all work on this one object: input boxes and forms take the next queued answer,
// confirmations return the fixed yes, and notices are only stored. A test fills the queues first,
// runs the action, then checks asked and notices.
struct TBookmarkAnswers {
    std::deque<std::optional<std::string>> inputs;  // nullopt = cancelled
    std::deque<std::optional<std::pair<std::string, std::string>>> forms;
    bool yes = true;
    std::vector<std::string> asked;
    std::vector<std::string> notices;
    std::function<void()> whileAsking;  // runs while a dialog is open

    // The callbacks capture this, so the object must stay at its address for as long as the
    // returned dialogs are in use.
    TBookmarkDialogs Dialogs() {
        TBookmarkDialogs d;
        d.InputBox = [this](const std::string& c, const std::string& p, const std::string& preset) {
            asked.push_back(c + "|" + p + "|" + preset);
            // Runs after the question is recorded and before the answer is taken, so the hook can
            // still queue the answer.
            if (whileAsking) whileAsking();
            // The queue must hold an answer by now, since front on an empty deque is undefined.
            auto a = inputs.front();
            inputs.pop_front();
            return a;
        };
        d.NameAndValue = [this](const std::string& c, const std::string& l, const std::string& n,
                                const std::string& v, std::string& on, std::string& ov) {
            asked.push_back(c + "|" + l + "|" + n + "|" + v);
            if (whileAsking) whileAsking();
            auto a = forms.front();
            forms.pop_front();
            if (!a) return false;
            on = a->first;
            ov = a->second;
            // An accepted form with an empty name counts as cancelled: {"", "x"} sets ov to "x"
            // but returns false.
            return !on.empty();
        };
        d.Confirm = [this](const std::string& text) {
            asked.push_back(text);
            if (whileAsking) whileAsking();
            return yes;
        };
        d.Notice = [this](const std::string& text) { notices.push_back(text); };
        return d;
    }
};

}  // namespace quorl::test
