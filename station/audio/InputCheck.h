#pragma once
// Whether the capture stream may record from the input it has landed on.
//
// A monitor of an output carries what the speakers play, never the student:
// it is no fallback for a microphone that went away. A monitor is recorded
// from only when it was chosen: it is the input the stream ran on before,
// or nothing ran before (the input chosen before the program started), or
// it is the server's default input while the input the stream ran on before
// is still there and usable (someone chose it as the default). Any other
// input is recorded from when it exists.
//
// Runs on the sound server's main loop thread, with the loop locked; the
// verdict comes through the callback on that thread.

#include <pulse/introspect.h>

#include <QString>
#include <functional>
#include <string>

class InputCheck {
public:
    struct Verdict {
        bool usable = false;
        std::string name;    // the input looked at
        QString description; // its description ("Monitor of Speakers")
        bool monitor = false;
        // The server's default input, when it was asked (a monitor other
        // than the input before).
        std::string defaultInput;
    };
    using Done = std::function<void(const Verdict &verdict)>;

    explicit InputCheck(pa_context *context) : m_context(context) {}
    ~InputCheck() { cancel(); }
    InputCheck(const InputCheck &) = delete;
    InputCheck &operator=(const InputCheck &) = delete;

    // Looks at `input`; `previous` is the input the stream ran on before,
    // empty when none. A check still running is given up.
    void start(const std::string &input, const std::string &previous, Done done);
    // Gives the running check up; its callback never comes.
    void cancel();
    bool running() const { return m_op != nullptr; }

private:
    void ask(pa_operation *op);
    void finish(bool usable);
    static void inputInfo(pa_context *, const pa_source_info *info, int eol, void *self);
    static void serverInfo(pa_context *, const pa_server_info *info, void *self);
    static void previousInfo(pa_context *, const pa_source_info *info, int eol, void *self);

    pa_context *m_context;
    pa_operation *m_op = nullptr;
    Verdict m_verdict;
    bool m_found = false;
    bool m_previousUsable = false;
    std::string m_previous;
    Done m_done;
};
