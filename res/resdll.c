/* The resource module carries only resources: no code, no entry. */
typedef int velko_resource_module_has_no_code;
