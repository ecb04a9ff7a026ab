// The host container has served its purpose.
delete this["@"];
