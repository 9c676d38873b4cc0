#include "cert/certificate.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <string>

#include "support/temp_dir.h"
#include "sys/folders.h"

namespace {

struct Pem {
  X509* cert = nullptr;
  EVP_PKEY* key = nullptr;
  ~Pem() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

void load(const std::string& certPem, const std::string& keyPem, Pem& out) {
  BIO* b = BIO_new_mem_buf(certPem.data(), (int)certPem.size());
  out.cert = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  b = BIO_new_mem_buf(keyPem.data(), (int)keyPem.size());
  out.key = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
  BIO_free(b);
}

std::string nameEntry(X509_NAME* name, int index, int expectedNid) {
  X509_NAME_ENTRY* e = X509_NAME_get_entry(name, index);
  if (!e || OBJ_obj2nid(X509_NAME_ENTRY_get_object(e)) != expectedNid) return "?";
  ASN1_STRING* s = X509_NAME_ENTRY_get_data(e);
  return std::string((const char*)ASN1_STRING_get0_data(s), (size_t)ASN1_STRING_length(s));
}

TEST(GenerateCertificate, Profile) {
  test::TempDir dir;
  std::string crt = sys::joinPath(dir.path, "server.crt"), key = sys::joinPath(dir.path, "server.key");
  std::time_t before = std::time(nullptr);
  ASSERT_TRUE(cert::generateCertificate(crt, key, "192.168.1.20"));
  std::string certPem = test::readFile(crt), keyPem = test::readFile(key);
  EXPECT_EQ(certPem.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
  EXPECT_EQ(keyPem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);  // unencrypted PKCS#8
  Pem pem;
  load(certPem, keyPem, pem);
  ASSERT_TRUE(pem.cert);
  ASSERT_TRUE(pem.key);
  X509* x = pem.cert;

  EXPECT_EQ(X509_get_version(x), 2);
  EXPECT_EQ(X509_check_private_key(x, pem.key), 1);

  EVP_PKEY* pub = X509_get0_pubkey(x);
  ASSERT_TRUE(pub);
  EXPECT_EQ(EVP_PKEY_get_base_id(pub), EVP_PKEY_EC);
  char group[64] = {};
  size_t groupLength = 0;
  EXPECT_EQ(EVP_PKEY_get_group_name(pub, group, sizeof group, &groupLength), 1);
  EXPECT_STREQ(group, "prime256v1");

  const ASN1_INTEGER* serial = X509_get0_serialNumber(x);
  EXPECT_EQ(ASN1_STRING_type(serial), V_ASN1_INTEGER);  // not negative
  long serialValue = ASN1_INTEGER_get(serial);
  EXPECT_GE(serialValue, 0);
  EXPECT_LE(serialValue, 0x7FFFFFFFL);

  int days = -1, seconds = -1;
  ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(x), X509_get0_notAfter(x)), 1);
  EXPECT_EQ(days, 3650);
  EXPECT_EQ(seconds, 0);
  // Valid from the moment of generation.
  std::time_t justBefore = before - 1, later = before + 3600;
  EXPECT_EQ(X509_cmp_time(X509_get0_notBefore(x), &justBefore), 1);
  EXPECT_EQ(X509_cmp_time(X509_get0_notBefore(x), &later), -1);

  X509_NAME* subject = X509_get_subject_name(x);
  EXPECT_EQ(X509_NAME_entry_count(subject), 2);
  EXPECT_EQ(nameEntry(subject, 0, NID_commonName), "Vantrel PRO");
  EXPECT_EQ(nameEntry(subject, 1, NID_organizationName), "Vantrel PRO Temporary Certificate");
  EXPECT_EQ(X509_NAME_cmp(subject, X509_get_issuer_name(x)), 0);

  const int order[] = {NID_basic_constraints, NID_key_usage, NID_ext_key_usage, NID_subject_alt_name};
  ASSERT_EQ(X509_get_ext_count(x), 4);
  for (int i = 0; i < 4; ++i) {
    X509_EXTENSION* e = X509_get_ext(x, i);
    EXPECT_EQ(OBJ_obj2nid(X509_EXTENSION_get_object(e)), order[i]) << i;
    EXPECT_EQ(X509_EXTENSION_get_critical(e), 0) << i;
  }
  auto* bc = (BASIC_CONSTRAINTS*)X509_get_ext_d2i(x, NID_basic_constraints, nullptr, nullptr);
  ASSERT_TRUE(bc);
  EXPECT_EQ(bc->ca, 0);
  BASIC_CONSTRAINTS_free(bc);
  EXPECT_EQ(X509_get_key_usage(x), (uint32_t)(KU_DIGITAL_SIGNATURE | KU_KEY_ENCIPHERMENT));
  auto* eku = (EXTENDED_KEY_USAGE*)X509_get_ext_d2i(x, NID_ext_key_usage, nullptr, nullptr);
  ASSERT_TRUE(eku);
  ASSERT_EQ(sk_ASN1_OBJECT_num(eku), 1);
  EXPECT_EQ(OBJ_obj2nid(sk_ASN1_OBJECT_value(eku, 0)), NID_server_auth);
  EXTENDED_KEY_USAGE_free(eku);

  auto* san = (GENERAL_NAMES*)X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr);
  ASSERT_TRUE(san);
  ASSERT_EQ(sk_GENERAL_NAME_num(san), 2);
  GENERAL_NAME* ip = sk_GENERAL_NAME_value(san, 0);
  ASSERT_EQ(ip->type, GEN_IPADD);
  EXPECT_EQ(std::string((const char*)ASN1_STRING_get0_data(ip->d.iPAddress), ASN1_STRING_length(ip->d.iPAddress)),
            std::string("\xC0\xA8\x01\x14", 4));
  GENERAL_NAME* dns = sk_GENERAL_NAME_value(san, 1);
  ASSERT_EQ(dns->type, GEN_DNS);
  EXPECT_EQ(std::string((const char*)ASN1_STRING_get0_data(dns->d.dNSName), ASN1_STRING_length(dns->d.dNSName)),
            "localhost");
  GENERAL_NAMES_free(san);

  EXPECT_EQ(X509_get_signature_nid(x), NID_ecdsa_with_SHA256);
  EXPECT_EQ(X509_verify(x, pub), 1);  // signed with its own key
}

TEST(GenerateCertificate, FailsWhenAFileCannotBeWritten) {
  test::TempDir dir;
  std::string missing = sys::joinPath(dir.path, "no-such-folder");
  EXPECT_FALSE(cert::generateCertificate(sys::joinPath(missing, "server.crt"), sys::joinPath(missing, "server.key"),
                                         "10.0.0.1"));
  // An address the certificate cannot carry fails the generation too.
  EXPECT_FALSE(cert::generateCertificate(sys::joinPath(dir.path, "server.crt"), sys::joinPath(dir.path, "server.key"),
                                         "not-an-address"));
}

TEST(RecordedAddress, FirstLineWithTrailingBlanksRemoved) {
  EXPECT_EQ(cert::recordedAddress("10.0.0.5\r\n"), "10.0.0.5");
  EXPECT_EQ(cert::recordedAddress("10.0.0.5 \t \r\r\nsecond line\n"), "10.0.0.5");
  EXPECT_EQ(cert::recordedAddress("10.0.0.5"), "10.0.0.5");
  EXPECT_EQ(cert::recordedAddress(" 10.0.0.5"), " 10.0.0.5");  // leading blanks are kept
  EXPECT_EQ(cert::recordedAddress("\n10.0.0.5\n"), "");
  EXPECT_EQ(cert::recordedAddress(""), "");
}

}  // namespace
