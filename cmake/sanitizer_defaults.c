/* The leak checker's defaults in the sanitizer build, linked into every program.
 *
 * The codec's records are packed to their wire layout, so a text a record points to is
 * often held at an unaligned offset (a statistics row's ESS name, node name, ...).  The
 * leak checker looks only at aligned words unless told otherwise and would take such a
 * text, still owned by its row, for a leak.  LSAN_OPTIONS still overrides this. */
const char* __lsan_default_options(void);

const char* __lsan_default_options(void) {
    return "use_unaligned=1";
}
