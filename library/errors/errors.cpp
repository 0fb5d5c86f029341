// The fatal-error dialog and message resources.
#include "errors.h"

#include <cstdio>
#include <cstring>
#include <memory>
#ifdef KESTREL_TEST_BUILD
#include <mutex>
#endif

#include "dialog.h"
#include "resources.h"

namespace {

constexpr int16_t MessageControlId = KESTREL_DIALOG_MESSAGE_ID;
constexpr const char* FatalDialogName = KESTREL_DIALOG_NAME;

// The dialog made from the template `resourceName`, whose window class (of
// the same name) carries the icon of that name.
class FatalErrorDialog : public DialogWindow {
  public:
    explicit FatalErrorDialog(const char* resourceName)
        : DialogWindow(FindDialogTemplate(resourceName)), resourceName_(resourceName) {}

    const char* ClassName() const override { return resourceName_; }
    void GetWindowClass(WindowClass& attributes) override {
        DialogWindow::GetWindowClass(attributes);
        attributes.icon = FindIcon(resourceName_);
    }

    char messageText[MaxText + 1] = {};

  private:
    const char* resourceName_;
};

class FatalErrorApplication : public Application {
  public:
    explicit FatalErrorApplication(const char* resourceName) : resourceName_(resourceName) {}

  protected:
    void InitMainWindow() override {
        mainWindow = std::make_unique<FatalErrorDialog>(resourceName_);
    }

  private:
    const char* resourceName_;
};

// Puts the message in place and shows the dialog.
void SetMessage(FatalErrorDialog& dialog, int16_t controlId, const char* text) {
    std::strncpy(dialog.messageText, text, MaxText);
    dialog.messageText[MaxText] = '\0';
    dialog.SetItemText(controlId, dialog.messageText);
    dialog.Show();
}

} // namespace

void ShowFatalError(const PString& message, AfterDialog after) {
    char text[MaxText + 1];
    std::memcpy(text, message.Chars(), static_cast<size_t>(message.Length()));
    text[message.Length()] = '\0';
    // A dialog that cannot be built (no memory for it) counts as dismissed
    // at once; no exception leaves the library.
    try {
#ifdef KESTREL_TEST_BUILD
        {
            // Loads of several threads can fail at once.
            static std::mutex shownLock;
            const std::lock_guard<std::mutex> hold(shownLock);
            ShownMessages().emplace_back(text);
        }
#endif
        FatalErrorApplication application(FatalDialogName);
        application.Start();
        if (auto* dialog = static_cast<FatalErrorDialog*>(application.MainWindow()))
            SetMessage(*dialog, MessageControlId, text);
        application.Run();
    } catch (...) {
    }
    if (after == AfterDialog::EndProcess)
        EndProcessAtOnce(FatalExitCode);
}

void TerminatingError(const PString& message) {
    ShowFatalError(message, AfterDialog::EndProcess);
    EndProcessAtOnce(FatalExitCode);
}

PString LoadMessage(int16_t id) {
    char buffer[MaxText];
    const int length = CopyStringEntry(id, buffer, sizeof buffer);
    if (length == 0) {
        char missing[40];
        std::snprintf(missing, sizeof missing, MissingMessageFormat, id);
        TerminatingError(MakePString(missing));
    }
    return MakePString(buffer, static_cast<size_t>(length));
}

#ifdef KESTREL_TEST_BUILD
std::vector<std::string>& ShownMessages() {
    static std::vector<std::string> messages;
    return messages;
}
#endif
