// The framework's result codes and their texts: one row list, one lookup. A result code is 0
// for success or a failure code; the host always receives a Russian text beside it. Register
// errors are kRegisterErrorBase + the register's error byte; their rows live in the device
// layer (device/register_errors.h).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// Every framework code, one row each: XX(name, code, text) for a code the driver reports and
// names, XT(code, text) for a code of the host platform's list that the driver only describes
// (a wrapped component may answer it). The texts are the messages the host shows to the
// cashier, kept exactly as the host platform's other drivers word them (typos included), since
// hosts and support staff match on them.
// clang-format off
#define FELIKS_RESULT_CODES(XX, XT) \
  XX(kOk, 0, "Нет ошибок") \
  XX(kDeviceNotEnabled, 70, "Устройство не включено") \
  XX(kTimeout, 74, "Истек таймаут ожидания") \
  XX(kCancelledByUser, 201, "Операция отменена пользователем") \
  XX(kUnknownError, 1001, "Неизвестная ошибка") \
  XX(kCommandNotRecognized, 1002, "Команда не распознана устройством") \
  XX(kCommandNotSupported, 1003, "Команда не поддерживаеся устройством") \
  XX(kBadParameters, 1004, "Ошибка входных параметров команды") \
  XX(kDeviceNotInitialized, 1005, "Устройство не найдено или не проинициализировано") \
  XX(kLibraryNotFound, 1006, "Библиотека не найдена") \
  XX(kNoAnswer, 1007, "Устройство не отвечает") \
  XX(kNotReady, 1008, "Оборудование не готово") \
  XX(kBusy, 1009, "Устройство занято") \
  XX(kWrongLibraryVersion, 1010, "Неверная версия библиотеки") \
  XX(kPortUnavailable, 1011, "Порт недоступен") \
  XX(kPortBusy, 1012, "Порт занят другим приложением") \
  XX(kDeviceNotFound, 1013, "Устройство не найдено") \
  XX(kProtocolError, 1014, "Ошибка протокола обмена") \
  XX(kWrongSequence, 1015, "Неверная последовательность команд") \
  XX(kPortWriteError, 1016, "Ошибка при записи данных в порт") \
  XX(kPortReadError, 1017, "Ошибка при чтении данных из порта") \
  XX(kLibraryCallError, 1018, "Ошибка при вызове метода библиотеки") \
  XX(kSingleInstanceOnly, 1019, "Использование более одного экземпляра устройства " \
     "одновременно невозможно") \
  XT(2001, "Буфер данных пуст") \
  XX(kNoPaper, 3001, "Нет бумаги") \
  XX(kShiftOver24h, 3002, "Длительность смены превысила 24 часа. Необходимо снять Z-отчет") \
  XT(3003, "Нет контрольной ленты") \
  XT(3004, "Отсутствует подкладной документ") \
  XX(kShiftClosed, 3005, "Смена закрыта") \
  XX(kNotEnoughCash, 3006, "Недостаточно наличных в кассе") \
  XX(kTemplateNotFound, 3007, "Шаблон не найден") \
  XX(kShiftMustBeClosed, 3008, "Для выполнения операции требуется закрыть смену") \
  XX(kPaymentMismatch, 3009, "Сумма оплаты не соответствует сумме документа") \
  XX(kTaxOutOfRange, 3010, "Налоговая группа вне допустимого диапазона") \
  XX(kReceiptOutcomeUnknown, 3011, "Не удалось определить результат пробития чека") \
  XX(kPaymentOutOfRange, 3012, "Номер оплаты вне допустимого диапазона") \
  XX(kDepartmentOutOfRange, 3013, "Номер отдела вне допустимого диапазона") \
  XT(4001, "Нет связи с pinpad") \
  XT(4002, "Нет связи с хостом") \
  XT(4003, "Операция не была одобрена") \
  XT(4004, "Транзакция с указанным номером уже существует") \
  XT(4005, "Статус выполнения транзакции не определен") \
  XT(4006, "Не хватает средств для проведения транзакции") \
  XT(4007, "Транзакция не найдена") \
  XT(4008, "Pinpad не вернул текст чека") \
  XT(6001, "Запрошенные данные отсутствуют") \
  XT(7001, "Вес не стабилен") \
  XT(8001, "Буфер данных пуст") \
  XT(11001, "Список контроллеров пуст") \
  XT(12001, "Отпечаток не найден в базе") \
  XT(13001, "Шаблон с таким номером не был загружен в принтер") \
  XT(14001, "Дата заезда должна быть больше текущей даты") \
  XT(14002, "Дата выезда должна быть больше даты заезда") \
  XT(14003, "Пользователь или комната не найдены") \
  XT(15001, "Превышено время ожидания купюры") \
  XT(16001, "Неверный код позиции в чеке") \
  XT(16002, "Кофемашина в сосотояни ожидания запроса на приготовление продукта") \
  XT(17001, "Услуга не найдена") \
  XT(99001, "Ошибок нет") \
  XT(99102, "Не подключен Управляющий Объект") \
  XT(99103, "Устройство захвачено другим процессом") \
  XT(99104, "Устройство не захвачено") \
  XT(99105, "Не удалось обратиться к Управляющему Объекту") \
  XT(99106, "Устройство не подключено на порту") \
  XT(99107, "Ошибка команды, либо команда не поддерживается данным устройством, либо переданны " \
     "некорректные данные") \
  XT(99108, "Питание устройства не включено, либо устройство не подключено к порту") \
  XT(99109, "Устройство выключено") \
  XT(99110, "Имя файла или указанное значение не существует") \
  XT(99111, "Имя файла или указанное значение уже существует") \
  XT(99112, "Устройство не может выполнить указанную команду") \
  XT(99113, "Истекло время ожидания ответа от устройства") \
  XT(99114, "Текущее состояние Исполняющего Объекта не позволяет обработать запрос") \
  XT(99115, "Специфичная для данного класса устройств ошибка. Расширенная информация в " \
     "дополнительном описании ошибки")
// clang-format on

namespace feliks {

namespace rc {
#define FELIKS_RC_CONSTANT(name, code, text) inline constexpr int name = code;
#define FELIKS_RC_UNNAMED(code, text)
FELIKS_RESULT_CODES(FELIKS_RC_CONSTANT, FELIKS_RC_UNNAMED)
#undef FELIKS_RC_CONSTANT
#undef FELIKS_RC_UNNAMED
// Register error N (the register's error byte) is reported as kRegisterErrorBase + N.
inline constexpr int kRegisterErrorBase = 3501;
}  // namespace rc

// The framework table's text for `code`, or nothing when the table has no such code.
std::optional<std::string_view> FrameworkResultText(int code);

// The one description lookup: a non-empty caller description wins; else the table's text;
// else the non-empty default; else "Неизвестная ошибка".
std::string GetResultCodeDescription(int code, std::string_view description = {},
                                     std::string_view defaultDescription = {});

// Every code of the framework table, in table order (for tests and documentation). `name` is
// the constant's name ("kNoAnswer"), empty for the codes the driver does not name.
struct ResultCodeEntry {
  int code;
  std::string_view text;
  std::string_view name = {};
};
std::span<const ResultCodeEntry> FrameworkResultTable();

}  // namespace feliks
