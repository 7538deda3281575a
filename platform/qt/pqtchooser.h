// The open and save choosers as Qt file dialogs, with the request's file types.
#pragma once

#include "platform/pchoosers.h"

class PQtBackend;

class PQtChooser : public PChooserBackend {
public:
    // inBackend finds the widget of the owning window; may be null.
    explicit PQtChooser(PQtBackend* inBackend) : mBackend(inBackend) {}
    bool Choose(const PChooserRequest& inRequest, std::string& outPath) override;

private:
    PQtBackend* mBackend;
};
