# The card-terminal records, the payment files and the Qibixx dialect: free of Qt and QCoro, so
# that the fuzz build (fuzz/) can compile them on their own.
set(MIVO_PAYMENTS_PROTOCOL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/file_payment_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/payment_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/payment_transaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/payment_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qibixx_protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strict_json.cpp
)
