// A folder that no layer declares.
