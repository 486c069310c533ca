// Host errors built with the resource module.
#include "errors.h"
#include "rasterapp.h"

// Throws, naming the resource module's handle as message module; it never returns.
void raise_host_error(int message_id, const wchar_t* location, const wchar_t* detail, const wchar_t* revision)
{
    throw HT_Error(GetResDllHandle(), message_id, location, detail, revision);
}

// The same, throwing HT_Severe_Error.
void raise_severe_error(int message_id, const wchar_t* location, const wchar_t* detail, const wchar_t* revision)
{
    throw HT_Severe_Error(GetResDllHandle(), message_id, location, detail, revision);
}
