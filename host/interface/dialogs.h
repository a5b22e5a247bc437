#pragma once

#include "host/interface/utilities.h"

#include <memory>
#include <vector>

namespace standin {
struct DialogState;
}

/// Anything that can take an interest in a value.
class HOST_API UI_Object {
public:
    virtual ~UI_Object();
};

class UI_Value;

/// A change of a value, and who made it.
struct UI_Event {
    UI_Value* value;
    UI_Object* origin;
};

using UI_EventMethod = void (UI_Object::*)(UI_Event* event);

/// A value that a dialog shows or changes: a number or a text. Those who take an interest hear of each change that is
/// announced.
class HOST_API UI_Value {
public:
    UI_Value() = default;
    UI_Value(const UI_Value&) = delete;
    UI_Value& operator=(const UI_Value&) = delete;

    UI_Value& operator=(int value);
    /// Null counts as empty.
    UI_Value& operator=(const char* text);
    /// A number reads as its digits.
    operator const char*() const { return text_.c_str(); }
    /// A text reads as the number at its start, or 0.
    operator int() const;

    /// Has `method` of `client` called at every change announced from now on.
    void addInterest(UI_Object* client, UI_EventMethod method);
    /// Announces a change made by `origin`.
    void changed(UI_Object* origin);

private:
    struct Interest {
        UI_Object* client;
        UI_EventMethod method;
    };

    std::string text_;
    std::vector<Interest> interests_;
};

/// A dialog, made from a dialog script. The script names the dialog's values by symbols, such as "dlg.val"; the
/// stand-in reads statements of the form `name.gad = KIND "Label" ... VALUE(symbol);`, of which it needs one of the
/// kind DIALOG, whose value opens the dialog when it is not 0. It enters a file in the FILENAME_FIELD, presses the
/// ACTION_BUTTON and reads the status from the MESSAGE. Comments run from "//" to the end of the line.
class HOST_API AP_Interface : public UI_Object {
public:
    AP_Interface();
    ~AP_Interface() override;

    /// Binds a symbol to a value of the caller's, in place of any earlier one.
    void setValueSymbol(const char* symbol, UI_Value* value);
    /// Reads a dialog script, found through the folders of the search path HOUDINI_UI_PATH (separated by colons), or of
    /// $HH/config/Applications when that is not set. Each symbol of the script that is not bound yet gets a value of
    /// its own. False when the file cannot be found or read, or is no dialog script.
    bool readUIFile(const char* name);
    /// The value of a symbol, which is made when there is none.
    UI_Value* getValueSymbol(const char* symbol);

private:
    friend standin::DialogState;

    std::unique_ptr<standin::DialogState> state_;
};
