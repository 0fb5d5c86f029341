// The part of the dialogs that is the same on every system: a window's
// texts from its template, its class, and the application that runs it.
#include "dialog.h"

#include "dialog_internal.h"
#include "shownname.h"

namespace {

#ifdef KESTREL_TEST_BUILD
bool noOperatorAssumed = false;
#endif

} // namespace

bool NoOperatorAssumed() {
#ifdef KESTREL_TEST_BUILD
    return noOperatorAssumed;
#else
    return false;
#endif
}

#ifdef KESTREL_TEST_BUILD
void AssumeNoOperator(bool on) {
    noOperatorAssumed = on;
}
#endif

DialogWindow::DialogWindow(const DialogTemplate* resource) : resource_(resource) {}

const char* DialogWindow::ClassName() const {
    return resource_ != nullptr && resource_->className != nullptr ? resource_->className
                                                                   : "Dialog";
}

void DialogWindow::GetWindowClass(WindowClass& attributes) {
    attributes.name = ClassName();
    attributes.icon = nullptr;
}

bool DialogWindow::Create() {
    if (resource_ == nullptr)
        return false;
    texts_.clear();
    for (int i = 0; i < resource_->itemCount; ++i) {
        const char* text = resource_->items[i].text;
        texts_.emplace_back(text == nullptr ? "" : text);
    }
    created_ = true;
    CreateSystemWindow();
    if ((resource_->style & StyleVisible) != 0)
        Show();
    return true;
}

void DialogWindow::SetItemText(int16_t id, const char* text) {
    if (!created_)
        return;
    // The text may hold a file name: its control characters are shown as
    // '?', on a terminal and in a window alike.
    const std::string shown = ShownName(text == nullptr ? "" : text, TerminalCharset());
    for (int i = 0; i < resource_->itemCount; ++i)
        if (resource_->items[i].id == id)
            texts_[static_cast<size_t>(i)] = shown;
    SetSystemItemText(id, shown.c_str());
}

void Application::Start() {
    InitMainWindow();
    if (mainWindow != nullptr)
        mainWindow->Create();
}

void Application::Run() {
    if (mainWindow != nullptr)
        mainWindow->RunUntilClosed();
    mainWindow.reset();
}
