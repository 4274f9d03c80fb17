/*
 * Turns errno values into text, in French for users and in the C library's wording for logs.
 * errno_text looks the value up in a fixed table and falls back to a numbered phrase, so it never
 * comes back empty. file_error builds on it by putting a path in front, while system_text bypasses
 * the table and asks strerror_r. Nothing here reads errno itself: callers pass a value they saved
 * before another call could overwrite it.
 */
#include "common/sys_error.hpp"

#include <cerrno>
#include <cstring>

namespace ulvo {
namespace {

// The errors a user of files, folders, processes and local connections meets.
const char* french_text(int error) {
  // Two names for one number cannot both be cases. On Linux EWOULDBLOCK equals EAGAIN and ENOTSUP
  // equals EOPNOTSUPP, so those are already covered, and adding them would not compile.
  switch (error) {
    case ENOSPC: return "plus de place sur le disque";
    case EDQUOT: return "quota d'espace disque dépassé";
    case EFBIG: return "fichier trop volumineux pour ce disque";
    case EROFS: return "le disque est en lecture seule";
    case EACCES: return "accès refusé (droits insuffisants)";
    case EPERM: return "opération non permise";
    case ENOENT: return "fichier ou dossier introuvable";
    case ENOTDIR: return "un élément du chemin n'est pas un dossier";
    case EISDIR: return "c'est un dossier";
    case EEXIST: return "le fichier existe déjà";
    case ENOTEMPTY: return "le dossier n'est pas vide";
    case ENAMETOOLONG: return "nom de fichier trop long";
    case ELOOP: return "trop de liens symboliques dans le chemin";
    case EXDEV: return "déplacement impossible d'un disque à un autre";
    case EMLINK: return "trop de liens vers ce fichier";
    case EBUSY: return "ressource occupée par un autre programme";
    case ETXTBSY: return "fichier occupé par un autre programme";
    case ENOLCK: return "aucun verrou de fichier disponible";
    case EIO: return "erreur de lecture ou d'écriture du disque";
    case ENXIO: return "périphérique absent";
    case ENODEV: return "périphérique introuvable";
    case ENOMEDIUM: return "aucun support dans le lecteur";
    case ESTALE: return "fichier réseau périmé";
    case EILSEQ: return "caractère invalide";
    case EMFILE: return "trop de fichiers ouverts par le programme";
    case ENFILE: return "trop de fichiers ouverts sur le système";
    case ENOMEM: return "mémoire insuffisante";
    case ENOBUFS: return "mémoire tampon insuffisante";
    case EAGAIN: return "ressource momentanément indisponible";
    case EINTR: return "opération interrompue";
    case ECANCELED: return "opération annulée";
    case ETIMEDOUT: return "délai d'attente dépassé";
    case EINVAL: return "argument invalide";
    case E2BIG: return "liste d'arguments trop longue";
    case EOVERFLOW: return "valeur trop grande";
    case ERANGE: return "résultat hors limites";
    case EBADF: return "descripteur de fichier invalide";
    case ESPIPE: return "déplacement impossible dans ce fichier";
    case ENOTTY: return "opération inadaptée à ce fichier";
    case ENOSYS: return "fonction absente du système";
    case EOPNOTSUPP: return "opération non prise en charge";
    case ENOEXEC: return "ce fichier n'est pas un programme";
    case ECHILD: return "aucun processus enfant";
    case ESRCH: return "processus introuvable";
    case EDEADLK: return "blocage mutuel évité";
    case EPIPE: return "la liaison avec l'autre programme est rompue";
    case ECONNREFUSED: return "connexion refusée";
    case ECONNRESET: return "connexion coupée par l'autre côté";
    case ECONNABORTED: return "connexion abandonnée";
    case ENOTCONN: return "pas de connexion";
    case EADDRINUSE: return "adresse déjà utilisée";
    case EADDRNOTAVAIL: return "adresse indisponible";
    case ENETDOWN: return "réseau hors service";
    case ENETUNREACH: return "réseau injoignable";
    case EHOSTUNREACH: return "machine injoignable";
    case EAFNOSUPPORT: return "famille d'adresses non prise en charge";
    case ENOTSOCK: return "ce n'est pas une prise réseau";
    case EMSGSIZE: return "message trop long";
    // Null tells errno_text that the table has no entry, and it then words the number itself.
    default: return nullptr;
  }
}

}  // namespace

// ENOENT gives "fichier ou dossier introuvable". Zero is not in the table either, so it reads
// "erreur du système n° 0".
std::string errno_text(int error) {
  if (const char* text = french_text(error)) return text;
  return "erreur du système n° " + std::to_string(error);
}

// "/tmp/a" with ENOENT gives "/tmp/a : fichier ou dossier introuvable". The path is only text here
// and is not looked up.
std::string file_error(std::string_view path, int error) {
  std::string out(path);
  out += " : ";
  out += errno_text(error);
  return out;
}

std::string system_text(int error) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in the buffer.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  // The text is copied into a string before returning, because it may point into buffer, which
  // ends with this call.
  return text ? std::string(text) : "error " + std::to_string(error);
}

}  // namespace ulvo
