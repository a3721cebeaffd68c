// The imports' message boxes and open-file dialog on screen (the IImportUI that the windows pass in).
#pragma once

#include "shell/qz_importtext.h"

class QWidget;

namespace quorl {

class TImportDialogs : public IImportUI {
public:
    // `parent` (borrowed, may be nullptr) owns the boxes while they show.
    explicit TImportDialogs(QWidget* parent = nullptr) : FParent(parent) {}
    void ShowMessage(TImportIcon icon, const std::string& caption, const std::string& text) override;
    std::string ChooseFile(const std::string& title, const std::string& filter) override;

private:
    QWidget* FParent;
};

}  // namespace quorl
