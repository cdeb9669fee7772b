# The card-terminal records, the payment files, the Qibixx dialect and the Waferstar adapter's
# MDB commands and hex lines: free of Qt and QCoro, so that the fuzz build (fuzz/) can compile
# them on their own.
set(MIVO_PAYMENTS_PROTOCOL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/file_payment_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mdb_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/payment_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/payment_transaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/payment_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qibixx_protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strict_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wafer_line.cpp
)
