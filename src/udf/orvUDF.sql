/*
 * Declarations of the orvUDF external functions.
 *
 * Install: copy orvUDF.so into a folder the server allows for external
 * functions (firebird.conf: UdfAccess = Restrict <folder>), then run this file
 * in the database:
 *     isql-fb -i orvUDF.sql <database>
 *
 * String results are buffers that the library allocates with ib_util_malloc;
 * FREE_IT tells the server to free them.  Integer results come back BY VALUE,
 * integer arguments go by reference.
 *
 * SQL NULL: the string and integer arguments are declared in the plain form
 * (without NULL), so the server passes an empty string for a NULL string and 0
 * for a NULL integer.  The library reads a null pointer the same way, so a
 * declaration that adds NULL to an argument behaves identically and never
 * crashes the server.  Thus WIN2ISO(NULL) is '', LENGTHSTRING(NULL) is 0,
 * POSSTRING(NULL, t) is 0 and COPYSTRING(t, NULL, n) is NULL.
 *
 * COPYSTRING returns no string (SQL NULL) when start or count is below 1 or
 * start lies past the end of the text.
 *
 * The maximum string length is this database's choice: 32765 bytes here, the
 * longest VARCHAR.  A longer value raises a string truncation error.
 */

DECLARE EXTERNAL FUNCTION WIN2ISO
    CSTRING(32765)
    RETURNS CSTRING(32765) FREE_IT
    ENTRY_POINT 'WIN2ISO' MODULE_NAME 'orvUDF';

DECLARE EXTERNAL FUNCTION ISO2WIN
    CSTRING(32765)
    RETURNS CSTRING(32765) FREE_IT
    ENTRY_POINT 'ISO2WIN' MODULE_NAME 'orvUDF';

DECLARE EXTERNAL FUNCTION CHANGESTRING
    CSTRING(32765), CSTRING(32765), CSTRING(32765)
    RETURNS CSTRING(32765) FREE_IT
    ENTRY_POINT 'CHANGESTRING' MODULE_NAME 'orvUDF';

DECLARE EXTERNAL FUNCTION COPYSTRING
    CSTRING(32765), INTEGER, INTEGER
    RETURNS CSTRING(32765) FREE_IT
    ENTRY_POINT 'COPYSTRING' MODULE_NAME 'orvUDF';

DECLARE EXTERNAL FUNCTION LENGTHSTRING
    CSTRING(32765)
    RETURNS INTEGER BY VALUE
    ENTRY_POINT 'LENGTHSTRING' MODULE_NAME 'orvUDF';

DECLARE EXTERNAL FUNCTION POSSTRING
    CSTRING(32765), CSTRING(32765)
    RETURNS INTEGER BY VALUE
    ENTRY_POINT 'POSSTRING' MODULE_NAME 'orvUDF';

DECLARE EXTERNAL FUNCTION RANDOM
    INTEGER
    RETURNS INTEGER BY VALUE
    ENTRY_POINT 'RANDOM' MODULE_NAME 'orvUDF';

COMMIT;
