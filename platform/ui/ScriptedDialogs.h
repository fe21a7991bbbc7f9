/*
 * Lets a test steer dialogs without a user: the answer methods fill one queue per kind of dialog,
 * and each override first records the request, then takes the oldest answer from its own queue.
 * The queues are independent, so order matters only within one kind. The object hands itself to
 * scope_ on construction, before any answer can be queued.
 */
#pragma once
// A DialogHandler for tests: records every request and answers from queues
// filled beforehand; an empty queue answers a box with its default button,
// an input box and a file dialog as cancelled.
#include "platform/ui/DialogSeam.h"

#include <deque>
#include <vector>

namespace orvo::ui {

class ScriptedDialogs : public DialogHandler {
public:
    ScriptedDialogs() : scope_(this) {}

    void answerMessage(MsgResult answer) { messageAnswers.push_back(answer); }
    void answerInput(std::optional<QString> answer) { inputAnswers.push_back(std::move(answer)); }
    void answerFile(const QStringList &paths, int filterIndex = 1)
    {
        fileAnswers.push_back(FileDialogResult{true, paths, filterIndex});
    }
    // Takes a place in the queue: after answerFile(a), cancelFile(), answerFile(b) the second
    // dialog is cancelled and the third gets b.
    void cancelFile() { fileAnswers.push_back(FileDialogResult{}); }

    MsgResult message(const MessageBoxRequest &request) override
    {
        messages.push_back(request);
        if (messageAnswers.empty())
            return defaultAnswer(request.buttons, request.defaultButton);
        MsgResult a = messageAnswers.front();
        messageAnswers.pop_front();
        return a;
    }
    std::optional<QString> inputBox(const InputBoxRequest &request) override
    {
        inputs.push_back(request);
        if (inputAnswers.empty())
            return std::nullopt;
        auto a = inputAnswers.front();
        inputAnswers.pop_front();
        return a;
    }
    FileDialogResult fileDialog(const FileDialogRequest &request) override
    {
        fileRequests.push_back(request);
        if (fileAnswers.empty())
            return {};
        auto a = fileAnswers.front();
        fileAnswers.pop_front();
        return a;
    }

    std::vector<MessageBoxRequest> messages;
    std::vector<InputBoxRequest> inputs;
    std::vector<FileDialogRequest> fileRequests;
    std::deque<MsgResult> messageAnswers;
    std::deque<std::optional<QString>> inputAnswers;
    std::deque<FileDialogResult> fileAnswers;

private:
    // Must stay the last member: it is then constructed after the records and queues and destroyed
    // before them.
    ScopedDialogHandler scope_;
};

} // namespace orvo::ui
