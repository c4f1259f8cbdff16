/*
 * Builds an X.509 certificate in memory with OpenSSL, signs it with its own fresh P-256 key and
 * passes both to Qt as PEM text, so a test needs no certificate files on disk. The OpenSSL objects
 * are freed before the function returns, and the result holds Qt values.
 */
#pragma once

// A self-signed TLS certificate and its key, made at test time.

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace servicetest {

struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    QByteArray pem;
};

// subjectAltName such as "IP:127.0.0.1,DNS:localhost".
inline TestCertificate makeCertificate(const char* altNames)
{
    TestCertificate out;
    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    X509* x = X509_new();
    // The version field counts from zero: 2 means X.509 v3, which the extensions below need.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 4711);
    // The validity runs from one hour ago to 24 hours ahead, so a slightly slow clock still
    // accepts it.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, pkey);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Morva test"), -1, -1,
                               0);
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    for (const auto& [nid, value] :
         {std::pair{NID_subject_alt_name, altNames}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last, because the signature covers the names, dates and extensions set above.
    X509_sign(x, pkey, EVP_sha256());

    BIO* certBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certBio, x);
    BIO* keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(keyBio, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(certBio, &data);
    // QByteArray copies the n bytes, so the BIO that owns them can be freed below.
    out.pem = QByteArray(data, n);
    n = BIO_get_mem_data(keyBio, &data);
    const QByteArray keyPem(data, n);
    BIO_free(certBio);
    BIO_free(keyBio);
    X509_free(x);
    EVP_PKEY_free(pkey);
    out.certificate = QSslCertificate(out.pem, QSsl::Pem);
    out.key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    return out;
}

} // namespace servicetest
