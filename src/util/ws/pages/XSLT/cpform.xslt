<?xml version="1.0"?>
<!-- The captive-portal administration pages: the page description's form as it is. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:template match="/">
    <html><head><title><xsl:value-of select="//Page/@title"/></title></head>
    <body bgcolor="#EFEFEF">
      <h3><xsl:value-of select="//Page/@title"/></h3>
      <xsl:copy-of select="//Page/node()"/>
    </body></html>
  </xsl:template>
</xsl:stylesheet>
