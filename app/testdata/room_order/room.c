/* Defines a single function that takes nothing and returns 0. */
int mivo_room_order_fixture(void) { return 0; }
