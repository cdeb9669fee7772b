# The payment records that the local store keeps before the payments room exists: the event's
# and the booth's QR-payment settings with their JSON.
mivo_app_leaf(payments
  SOURCES
    booth_qr_payment.cpp
    event_qr_payment.cpp
    qr_price.cpp
  LIBS mivo_design)

mivo_add_gtest(payments_qr_settings_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/qr_payment_test.cpp
  LIBS mivo_payments_leaf LABEL payments)
