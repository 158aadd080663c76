#include "PulseContext.h"

#include <pulse/proplist.h>

pa_context *NewSocketOnlyPulseContext(pa_mainloop_api *api, const char *name)
{
    pa_proplist *props = pa_proplist_new();
    if (!props)
        return nullptr;
    pa_proplist_sets(props, PA_PROP_CONTEXT_FORCE_DISABLE_SHM, "1");
    pa_context *context = pa_context_new_with_proplist(api, name, props);
    pa_proplist_free(props);
    return context;
}
