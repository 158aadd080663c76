#include "InputCheck.h"

#include <pulse/pulseaudio.h>

#include <utility>

void InputCheck::start(const std::string &input, const std::string &previous, Done done)
{
    cancel();
    m_verdict = Verdict();
    m_verdict.name = input;
    m_verdict.description = QString::fromStdString(input);
    m_found = false;
    m_previousUsable = false;
    m_previous = previous;
    m_done = std::move(done);
    ask(pa_context_get_source_info_by_name(m_context, input.c_str(), &InputCheck::inputInfo, this));
}

void InputCheck::cancel()
{
    if (!m_op)
        return;
    pa_operation_cancel(m_op);
    pa_operation_unref(m_op);
    m_op = nullptr;
    m_done = nullptr;
}

void InputCheck::ask(pa_operation *op)
{
    if (m_op)
        pa_operation_unref(m_op);
    m_op = op;
    if (!op)
        finish(false); // the server cannot be asked: nothing is known to be there
}

void InputCheck::finish(bool usable)
{
    if (m_op) {
        pa_operation_unref(m_op);
        m_op = nullptr;
    }
    m_verdict.usable = usable;
    Done done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(m_verdict);
}

void InputCheck::inputInfo(pa_context *, const pa_source_info *info, int eol, void *self)
{
    auto *c = static_cast<InputCheck *>(self);
    if (eol == 0 && info) {
        c->m_found = true;
        c->m_verdict.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
        const char *text = info->description && *info->description ? info->description : info->name;
        c->m_verdict.description = QString::fromUtf8(text);
        return;
    }
    if (!c->m_found)
        return c->finish(false);
    if (!c->m_verdict.monitor || c->m_previous.empty() || c->m_previous == c->m_verdict.name)
        return c->finish(true);
    c->ask(pa_context_get_server_info(c->m_context, &InputCheck::serverInfo, c));
}

void InputCheck::serverInfo(pa_context *, const pa_server_info *info, void *self)
{
    auto *c = static_cast<InputCheck *>(self);
    // The server moved the stream somewhere other than its default input:
    // nobody chose that monitor.
    if (info && info->default_source_name)
        c->m_verdict.defaultInput = info->default_source_name;
    if (c->m_verdict.name != c->m_verdict.defaultInput)
        return c->finish(false);
    c->ask(pa_context_get_source_info_by_name(c->m_context, c->m_previous.c_str(), &InputCheck::previousInfo,
                                              c));
}

void InputCheck::previousInfo(pa_context *, const pa_source_info *info, int eol, void *self)
{
    auto *c = static_cast<InputCheck *>(self);
    if (eol == 0 && info) {
        // A microphone whose jack was pulled stays listed, with its port unavailable.
        c->m_previousUsable = !info->active_port || info->active_port->available != PA_PORT_AVAILABLE_NO;
        return;
    }
    // The default became that monitor while the input before is still
    // there: it was chosen. When the input before went away, the server
    // fell back on the monitor.
    c->finish(c->m_previousUsable);
}
